#include "run/selection.h"

#include <unordered_set>

#include "common/gbk.h"
#include "common/textdate.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/copyfilter.h"

const QString kUnreadableKeyReason = QStringLiteral("编码不是整数，无法读取这种书目");

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view joiner) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += joiner;
        out += part;
    }
    return out;
}

// The 801 field holds besides the agency's name (in $b) its indicators, "CN" in $a, the date in
// $c, three subfield delimiters with their codes and the field terminator; ISO 2709 gives a
// field at most 9,999 bytes.
constexpr std::size_t kLongestAgency = 9999 - (2 + 4 + 2 + 10 + 1);

// An agency name that no record in ISO 2709 can hold would leave every title out.
QString agencyCheck(const ExportOptions& options) {
    if (options.mode != ExportMode::Marc || options.recordForm == RecordForm::MarcXml)
        return {};
    const std::size_t length = options.recordForm == RecordForm::Iso2709Utf8
                                   ? std::size_t(gbk::toUnicode(options.agency).toUtf8().size())
                                   : options.agency.size();
    if (length <= kLongestAgency)
        return {};
    return QStringLiteral("801字段的单位名称太长（%1字节，最多%2字节），任何记录都容纳不下！")
        .arg(length)
        .arg(kLongestAgency);
}

}  // namespace

QString checkOptions(ExportForm& form) {
    form.edBarBegin.caption = gbk::trimmed(form.edBarBegin.caption);
    form.edBarEnd.caption = gbk::trimmed(form.edBarEnd.caption);
    if (form.palBar.shown && !form.cbBarAll.ticked) {
        const std::string from = gbk::fromUnicode(form.edBarBegin.caption);
        const std::string to = gbk::fromUnicode(form.edBarEnd.caption);
        if (from.empty() || to.empty())
            return QStringLiteral("请输入起始条码！");
        if (form.cbBarLen.ticked && from.size() != to.size())
            return QStringLiteral("起始条码长度要一样！");
        // Compared as the statement compares them, byte by byte: a range that ends before it
        // begins would select nothing and still report success.
        if (from > to)
            return QStringLiteral("起始条码不能大于结束条码！");
    }
    if (form.grpShuKu.shown && !form.cbShuKuAll.ticked && form.tickedStoreIds().empty())
        return QStringLiteral("至少要选择一个书库！");
    if (!form.cbBookAll.ticked && categoryCondition(form.snapshot()).empty())
        return QStringLiteral("必须选中图书种类");
    // A range that ends before it begins would select nothing and still report success.
    if (!form.ckAll.ticked && form.dtBegin.value.date() > form.dtEnd.value.date())
        return QStringLiteral("起始日期不能晚于结束日期！");
    return agencyCheck(form.snapshot());
}

std::string categoryCondition(const ExportOptions& options) {
    std::vector<std::string> letters;
    if (!options.allCategories) {
        for (const char letter : options.categoryLetters)
            letters.push_back(std::string("(bm_bookno like '") + letter + "%')");
    }
    return join(letters, " or ");
}

std::string copyCondition(const ExportOptions& options) {
    const std::vector<std::string> conditions = copyConditions(options.selectionCopies);
    if (conditions.empty())
        return {};
    // Appended rather than " " + join(...), which GCC 12 takes for an overlapping copy.
    std::string condition = " ";
    condition += join(conditions, " and ");
    return condition;
}

std::vector<std::string> selectionStatement(const ExportOptions& options) {
    const std::string table = options.mainCatalogue ? "lib_bianma" : "lib_freebm";
    const std::string copies = copyCondition(options);
    const std::string categories = categoryCondition(options);

    std::vector<std::string> lines{"select bm_code from " + table, "where bm_code>=0"};
    bool copyBlock = !copies.empty();
    if (options.dates) {
        const std::string fromDate = textdate::isoDate(options.dates->from);
        if (options.datesOnCopies) {
            lines.push_back("  and bm_code in (select tm_code from lib_tiaoma ");
            lines.push_back("                  where tm_initdate>='" + fromDate + "' ");
            lines.push_back("                    and " +
                            onOrBefore("tm_initdate", options.dates->to) + " ");
            if (!copies.empty())
                lines.push_back("  and " + copies);
            lines.push_back(") ");
            copyBlock = false;
        } else {
            lines.push_back("  and bm_date>='" + fromDate + "' ");
            lines.push_back("  and " + onOrBefore("bm_date", options.dates->to));
        }
    }
    if (copyBlock) {
        lines.push_back("  and bm_code in (select tm_code from lib_tiaoma ");
        lines.push_back("  where " + copies);
        lines.push_back(") ");
    }
    if (!categories.empty())
        lines.push_back("  and (" + categories + ")");
    if (options.nonEmptyIsbn)
        lines.push_back("  and bm_bookid<>''");
    return lines;
}

SelectedCodes selectTitleCodes(Database& db, const std::vector<std::string>& lines) {
    // Asked first: a server runs one statement at a time on a connection.
    const KeyRules& keys = db.keyRules();
    auto qrCode = db.query();
    qrCode->open(lines);
    SelectedCodes selected;
    std::unordered_set<long long> seen;
    while (qrCode->next()) {
        // Read as the statements that read the titles match their rows.
        const std::optional<long long> code = keys.integerKey(qrCode->value("bm_code"));
        if (!code)
            selected.unreadable.push_back(gbk::toUnicode(qrCode->text("bm_code")));
        else if (seen.insert(*code).second)
            selected.codes.push_back(*code);
    }
    qrCode->close();
    return selected;
}
