#include "marc/titlereader.h"

#include <algorithm>
#include <map>
#include <utility>

#include "db/database.h"

namespace {

// Stands for the list of parameters in the statement lines below.
constexpr std::string_view kCodes = "(:codes)";

std::string parameterList(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 0; i < count; ++i)
        list += i == 0 ? "?" : ",?";
    return list + ")";
}

}  // namespace

TitleReader::TitleReader(Database& db, TitleSources sources, std::vector<long long> codes,
                         std::size_t batchSize)
    : db_(db),
      sources_(std::move(sources)),
      codes_(std::move(codes)),
      parameters_(std::max<std::size_t>(1, std::min(batchSize, codes_.size()))) {}

TitleReader::~TitleReader() = default;

std::optional<SelectedTitle> TitleReader::next() {
    if (position_ >= codes_.size())
        return std::nullopt;
    if (position_ == batchEnd_)
        readBatch(std::min(codes_.size(), position_ + parameters_));
    const long long code = codes_[position_++];
    return SelectedTitle{code, &titles_.at(code)};
}

void TitleReader::readBatch(std::size_t end) {
    titles_.clear();
    batchCodes_.clear();
    for (std::size_t i = position_; i < end; ++i) {
        if (titles_.try_emplace(codes_[i]).second)
            batchCodes_.emplace_back(codes_[i]);
    }
    readCatalogue();
    if (sources_.copies)
        readCopies();
    if (sources_.storedMarc)
        readStoredMarc();
    if (sources_.usageCounts) {
        // A loan counts once for each title that has a copy with its barcode, as "js_barcode
        // in (the title's barcodes)" counts it: hence the distinct barcodes of each title.
        readCounts(loans_,
                   "select t.tm_code as code, count(*) as iC\n"
                   "from (select distinct tm_code, tm_barcode from lib_tiaoma\n"
                   "      where tm_code in (:codes)) t, lib_jieshu j\n"
                   "where j.js_barcode = t.tm_barcode\n"
                   "group by t.tm_code",
                   &UsageCounts::loans);
        readCounts(reservations_,
                   "select yy_code as code, count(*) as iC from lib_yuyue\n"
                   "where yy_code in (:codes)\n"
                   "group by yy_code",
                   &UsageCounts::reservations);
        readCounts(saved_,
                   "select gs_code as code, count(*) as iC from lib_goodbooksave\n"
                   "where gs_code in (:codes)\n"
                   "group by gs_code",
                   &UsageCounts::saved);
        readRefunds();
    }
    batchEnd_ = end;
}

template <typename Take>
void TitleReader::run(std::unique_ptr<Query>& statement, const std::vector<std::string>& lines,
                      const std::vector<dbvalue::Parameter>& values, Take take) {
    if (!statement) {
        std::string sql = joinLines(lines);
        sql.replace(sql.find(kCodes), kCodes.size(), parameterList(parameters_));
        statement = db_.query();
        statement->prepare(sql);
    }
    Query& query = *statement;
    // The same number of parameters for every batch, so that one prepared statement serves
    // them all: a short batch repeats its last value, which selects nothing more.
    for (std::size_t i = 0; i < parameters_; ++i) {
        const dbvalue::Parameter& value = values[std::min(i, values.size() - 1)];
        if (const long long* integer = std::get_if<long long>(&value))
            query.bind(i, *integer);
        else
            query.bind(i, std::get<std::string>(value));
    }
    query.execute();
    while (query.next())
        take(query.row());
    query.close();
}

TitleData* TitleReader::titleOf(const Row& row, std::string_view keyColumn) {
    const std::optional<long long> key = db_.keyRules().integerKey(row.value(keyColumn));
    if (!key)
        return nullptr;
    const auto found = titles_.find(*key);
    return found == titles_.end() ? nullptr : &found->second;
}

void TitleReader::readCatalogue() {
    const std::string table = sources_.sharedCatalogue ? "lib_freebm" : "lib_bianma";
    run(catalogue_, {"select * from " + table + " where bm_code in (:codes)"}, batchCodes_,
        [this](Row row) {
            TitleData* title = titleOf(row, "bm_code");
            if (title && !title->row)
                title->row = std::move(row);
        });
}

void TitleReader::readCopies() {
    std::string columns = "select tm_code";
    for (const std::string& column : sources_.copyColumns)
        columns.append(",").append(column);
    std::vector<std::string> lines{columns, "from lib_tiaoma ", "where tm_code in (:codes)"};
    lines.insert(lines.end(), sources_.copyConditions.begin(), sources_.copyConditions.end());
    lines.emplace_back("order by tm_code,tm_barcode");
    run(copies_, lines, batchCodes_, [this](Row row) {
        if (TitleData* title = titleOf(row, "tm_code"))
            title->copies.push_back(std::move(row));
    });
}

void TitleReader::readStoredMarc() {
    run(storedMarc_, {"select * from lib_marc_data where md_code in (:codes)"}, batchCodes_,
        [this](Row row) {
            TitleData* title = titleOf(row, "md_code");
            if (title && !title->storedMarc)
                title->storedMarc = std::move(row);
        });
}

void TitleReader::readCounts(std::unique_ptr<Query>& statement, const std::string& counts,
                             long long UsageCounts::*counter) {
    run(statement, {counts}, batchCodes_, [this, counter](const Row& row) {
        // A server that keeps the key as text may give one code several groups ("7", "07").
        if (TitleData* title = titleOf(row, "code"))
            title->usage.*counter += row.integer("iC");
    });
}

void TitleReader::readRefunds() {
    const KeyRules& rules = db_.keyRules();
    std::vector<dbvalue::Parameter> bookIds;
    std::map<std::string, double> sums;  // by the book id's key
    for (const auto& [code, title] : titles_) {
        if (!title.row || !title.row->hasColumn("bm_bookid"))
            continue;
        const std::string bookId = title.row->text("bm_bookid");
        if (!bookId.empty() && sums.try_emplace(rules.textKey(bookId), 0.0).second)
            bookIds.emplace_back(bookId);
    }
    if (bookIds.empty())
        return;
    run(refunds_,
        {"select bt_bookid as code, sum(bt_price) as iC from lib_booktuigou",
         "where bt_bookid in (:codes)", "group by bt_bookid"},
        bookIds, [&](const Row& row) {
            const auto found = sums.find(rules.textKey(row.text("code")));
            if (found != sums.end())
                found->second += row.number("iC");
        });
    for (auto& [code, title] : titles_) {
        if (!title.row || !title.row->hasColumn("bm_bookid"))
            continue;
        const std::string bookId = title.row->text("bm_bookid");
        if (!bookId.empty())
            title.usage.refunds = sums[rules.textKey(bookId)];
    }
}

long long UsageCounts::recommendations() const {
    // Read as the sum's own statement was read: a count, rounded half to even.
    dbvalue::Value sum;
    sum.type = dbvalue::Value::Type::Real;
    sum.real = refunds;
    return saved + dbvalue::integer(sum, "iC");
}
