#include "run/checkrun.h"

#include <QDate>
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/codetables.h"
#include "marc/copyfilter.h"
#include "run/runprogress.h"
#include "run/selection.h"

const QString kCheckNeedsMarcMessage =
    QStringLiteral("检查的是MARC记录，导出Excel数据时没有可检查的记录。");
const QString kCheckStopCaption = QStringLiteral("停止检查");
const QString kCheckStoppedMessage = QStringLiteral("检查已停止。");
const QString kCheckDatabaseFailedMessage = QStringLiteral("读取数据库出错，检查已停止：");

namespace {

// A finding names at most this many other titles.
constexpr std::size_t kCodesNamed = 20;

// "12、34、56", or the first kCodesNamed and how many there are in all.
QString codeList(const std::vector<long long>& codes) {
    QStringList named;
    for (std::size_t i = 0; i < codes.size() && i < kCodesNamed; ++i)
        named << QString::number(codes[i]);
    QString list = named.join(QStringLiteral("、"));
    if (codes.size() > kCodesNamed)
        list += QStringLiteral("等%1种").arg(codes.size());
    return list;
}

// The codes of `holders` other than `code`, each once, in their order.
std::vector<long long> othersThan(long long code, const std::vector<long long>& holders) {
    std::vector<long long> others;
    for (const long long holder : holders) {
        if (holder != code && std::find(others.begin(), others.end(), holder) == others.end())
            others.push_back(holder);
    }
    return others;
}

// An ISBN of 13 digits as a number.
std::uint64_t isbnNumber(std::string_view digits) {
    std::uint64_t n = 0;
    for (const char c : digits)
        n = n * 10 + std::uint64_t(c - '0');
    return n;
}

// Every copy whose barcode another copy holds too, among the copies the records list: one
// statement over the copies table, under the conditions the records' copies meet.
std::vector<std::string> sharedBarcodeStatement(const ExportOptions& options) {
    // Trailing blanks never count (SQL Server compares without them; SQLite is told so).
    std::string where = "where rtrim(tm_barcode)<>''";
    for (const std::string& condition : copyConditions(options.copies))
        where += " and " + condition;
    return {"select tm_code, rtrim(tm_barcode) as barcode from lib_tiaoma", where,
            "  and rtrim(tm_barcode) in (select rtrim(tm_barcode) from lib_tiaoma", "  " + where,
            "  group by rtrim(tm_barcode) having count(*)>1)"};
}

// The barcode findings of each selected title (the value of each), from that statement.
std::unordered_map<long long, std::vector<QString>> sharedBarcodes(
    Database& db, const ExportOptions& options, const std::vector<long long>& codes) {
    struct Holders {
        std::string barcode;  // as the first copy holds it
        std::vector<long long> codes;
    };
    // By the form under which the engine finds barcodes equal (case, under its collation).
    std::map<std::string, Holders> byBarcode;
    const KeyRules& rules = db.keyRules();
    auto query = db.query();
    query->open(sharedBarcodeStatement(options));
    std::string key;
    while (query->next()) {
        const std::optional<long long> code = rules.integerKey(query->value("tm_code"));
        if (!code)
            continue;
        const std::string barcode = query->text("barcode");
        key.clear();
        rules.appendTextKey(key, barcode);
        Holders& holders = byBarcode[key];
        if (holders.codes.empty())
            holders.barcode = barcode;
        holders.codes.push_back(*code);
    }
    query->close();

    const std::unordered_set<long long> selected(codes.begin(), codes.end());
    std::unordered_map<long long, std::vector<QString>> findings;
    for (auto& [unused, holders] : byBarcode) {
        std::sort(holders.codes.begin(), holders.codes.end());
        std::vector<long long> done;
        for (const long long code : holders.codes) {
            if (!selected.count(code) || std::find(done.begin(), done.end(), code) != done.end())
                continue;
            done.push_back(code);
            QString value = gbk::toUnicode(holders.barcode);
            const std::vector<long long> others = othersThan(code, holders.codes);
            if (!others.empty())
                value += QStringLiteral("（也用于书目 %1）").arg(codeList(others));
            const auto own = std::count(holders.codes.begin(), holders.codes.end(), code);
            if (own > 1)
                value += QStringLiteral("（本书目有%1册用此条码）").arg(own);
            findings[code].push_back(value);
        }
    }
    return findings;
}

// Checks the units of the selected titles and gathers the findings. A failure of the database
// leaves it as an exception.
class TitleChecker {
  public:
    TitleChecker(const ExportOptions& options, Database& db, RunProgress& progress,
                 CheckResult& result, const CatalogueReading& reading)
        : options_(options), db_(db), progress_(progress), result_(result), reading_(reading) {}

    // False when the user stopped the check.
    bool execute(SelectedCodes selected) {
        const bool copies =
            options_.mode == ExportMode::Marc && options_.mainCatalogue && options_.holdings;
        if (copies)
            barcodes_ = sharedBarcodes(db_, options_, selected.codes);
        const CheckSettings settings{QDate::currentDate().year() + 1};
        UnitBuilder units(options_, readCodeTables(db_), reading_.builderThreads, settings);
        progress_.start(long(selected.size()));
        // A title whose key is no integer is left out by the export before the others.
        for (QString& key : selected.unreadable) {
            found_.push_back({position_++,
                              {0,
                               std::move(key),
                               {},
                               FindingKind::LeftOut,
                               QStringLiteral("-"),
                               kUnreadableKeyReason}});
            ++result_.titles;
            if (!progress_.titleDone())
                return false;
        }
        TitleReader titles(db_, titleSources(options_), std::move(selected.codes),
                           reading_.titlesPerBatch);
        const bool allTitles = units.buildAll(titles, [this](BuiltUnit& unit) {
            take(unit);
            ++result_.titles;
            return progress_.titleDone();
        });
        if (!allTitles)
            return false;
        addSharedIsbns();
        // Each title's findings together, in the order of the table.
        std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second.kind < b.second.kind;
        });
        result_.findings.reserve(found_.size());
        for (auto& [position, finding] : found_)
            result_.findings.push_back(std::move(finding));
        return true;
    }

  private:
    void take(BuiltUnit& unit) {
        const std::size_t position = position_++;
        TitleCheck& check = unit.check;
        for (Finding& finding : check.findings) {
            add(position, unit.code, check.title, finding.kind, QString::fromStdString(finding.tag),
                QString::fromStdString(finding.value));
        }
        if (const auto shared = barcodes_.find(unit.code); shared != barcodes_.end()) {
            for (const QString& value : shared->second)
                add(position, unit.code, check.title, FindingKind::BarcodeShared,
                    QString::fromLatin1(findingKind(FindingKind::BarcodeShared).tag), value);
        }
        // The title goes with the last ISBN (a title has one nearly always).
        for (std::size_t i = 0; i < check.isbns.size(); ++i) {
            isbns_.push_back({isbnNumber(check.isbns[i]), position, unit.code,
                              i + 1 < check.isbns.size() ? check.title : std::move(check.title)});
        }
    }

    void add(std::size_t position, long long code, const std::string& title, FindingKind kind,
             QString tag, QString value) {
        found_.push_back(
            {position, {code, {}, gbk::toUnicode(title), kind, std::move(tag), std::move(value)}});
    }

    // Each title whose ISBN other titles have too, with their codes.
    void addSharedIsbns() {
        // The holders by ISBN, each ISBN's in the order of the selection.
        std::vector<std::pair<std::uint64_t, std::size_t>> order;
        order.reserve(isbns_.size());
        for (std::size_t i = 0; i < isbns_.size(); ++i)
            order.emplace_back(isbns_[i].isbn, i);
        std::sort(order.begin(), order.end());
        std::vector<long long> codes;
        for (auto group = order.begin(); group != order.end();) {
            const auto end = std::find_if(
                group, order.end(), [&group](const auto& h) { return h.first != group->first; });
            codes.clear();
            for (auto holder = group; holder != end; ++holder)
                codes.push_back(isbns_[holder->second].code);
            for (auto holder = group; holder != end; ++holder) {
                const IsbnHolder& title = isbns_[holder->second];
                const std::vector<long long> others = othersThan(title.code, codes);
                if (others.empty())
                    continue;
                add(title.position, title.code, title.title, FindingKind::IsbnShared,
                    QString::fromLatin1(findingKind(FindingKind::IsbnShared).tag),
                    QStringLiteral("%1（也用于书目 %2）").arg(title.isbn).arg(codeList(others)));
            }
            group = end;
        }
    }

    struct IsbnHolder {
        std::uint64_t isbn;  // the 13 digits
        std::size_t position;
        long long code;
        std::string title;  // GBK
    };

    const ExportOptions& options_;
    Database& db_;
    RunProgress& progress_;
    CheckResult& result_;
    const CatalogueReading& reading_;
    std::unordered_map<long long, std::vector<QString>> barcodes_;
    std::vector<IsbnHolder> isbns_;  // in the order of the selection until they are compared
    // The findings with the place of their title in the selection.
    std::vector<std::pair<std::size_t, CheckFinding>> found_;
    std::size_t position_ = 0;
};

void report(CheckResult& result, ExportSurface& surface) {
    switch (result.outcome) {
        case ExportResult::Outcome::CheckFailed:
            surface.showMessage(result.message, MessageIcon::Information, {});
            return;
        case ExportResult::Outcome::Interrupted:
            result.message = kCheckStoppedMessage;
            surface.showMessage(result.message, MessageIcon::Information, {});
            return;
        case ExportResult::Outcome::DatabaseFailed:
            surface.showErrorReport(result.message);
            result.message = errorReportText(result.message);
            return;
        // The check writes no export: the report is shown by its caller.
        case ExportResult::Outcome::Finished:
        case ExportResult::Outcome::FileFailed:
        case ExportResult::Outcome::NothingWritten:
            return;
    }
}

}  // namespace

bool CheckResult::hasErrors() const {
    return std::any_of(findings.begin(), findings.end(), [](const CheckFinding& finding) {
        return findingKind(finding.kind).severity == Severity::Error;
    });
}

std::vector<std::pair<FindingKind, long>> CheckResult::counts() const {
    std::vector<std::pair<FindingKind, long>> counts;
    for (const FindingKindInfo& kind : findingKinds()) {
        const long n = long(std::count_if(
            findings.begin(), findings.end(),
            [&kind](const CheckFinding& finding) { return finding.kind == kind.kind; }));
        if (n > 0)
            counts.emplace_back(kind.kind, n);
    }
    return counts;
}

CheckResult checkSelection(ExportForm& form, Database& db, ExportSurface& surface,
                           const CatalogueReading& reading) {
    CheckResult result;
    result.message = form.marcMode() ? checkOptions(form) : kCheckNeedsMarcMessage;
    if (!result.message.isEmpty()) {
        result.outcome = ExportResult::Outcome::CheckFailed;
        report(result, surface);
        return result;
    }
    // Fixed for the whole check, as for an export.
    const ExportOptions options = form.snapshot();
    {
        RunProgress progress(form, db, surface, kCheckStopCaption);
        bool selected = false;
        try {
            SelectedCodes codes = selectTitleCodes(db, selectionStatement(options));
            selected = true;
            result.selected = long(codes.size());
            if (!TitleChecker(options, db, progress, result, reading).execute(std::move(codes)))
                result.outcome = ExportResult::Outcome::Interrupted;
        } catch (const std::exception& e) {
            result.cause = QString::fromUtf8(e.what());
            result.findings.clear();
            if (progress.stopRequested()) {
                result.outcome = ExportResult::Outcome::Interrupted;
            } else {
                result.outcome = ExportResult::Outcome::DatabaseFailed;
                result.message =
                    selected ? kCheckDatabaseFailedMessage + QLatin1Char('\n') + result.cause
                             : result.cause;
            }
        }
    }
    report(result, surface);
    return result;
}
