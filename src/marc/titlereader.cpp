/*
 * Reads the selected titles in batches. nextBatch takes the next slice of codes_ and notes each
 * distinct code in batchCodes_. It then runs up to three statements (catalogue, then copies and
 * stored MARC as the sources ask), each filling the batch's map by title code. next() hands out
 * the current batch entry by entry and reads another batch when that one is used up. run prepares
 * each source's statement on its first use, with parameters_ placeholders, and binds new codes to
 * it for every later batch; titleSources decides from the export options which sources are read
 * and with which columns.
 */
#include "marc/titlereader.h"

#include <algorithm>
#include <utility>

#include "db/database.h"
#include "marc/copyfilter.h"

namespace {

// Stands for the list of parameters in the statement lines below.
constexpr std::string_view kCodes = "(:codes)";

// The catalogue columns the record building and the spreadsheet line read: a server sends
// only these, not the table's every column.
constexpr const char* kTitleColumns =
    "select b.bm_code,b.bm_bookid,b.bm_isbn,b.bm_bookno,b.bm_allclass,b.bm_date,b.bm_zhd,"
    "b.bm_price,b.bm_bibie,b.bm_country,b.bm_name,b.bm_namesec,b.bm_namefu,b.bm_author,"
    "b.bm_authorsec,b.bm_paddress,b.bm_publish,b.bm_pdate,b.bm_pages,b.bm_chart,b.bm_kaiben,"
    "b.bm_appendix,b.bm_serious,b.bm_sauthor,b.bm_summaary,b.bm_subject";

// The count is parameters_, which is at least 1, so the list is never "()"; parameterList(3) gives
// "(?,?,?)".
std::string parameterList(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 0; i < count; ++i)
        list += i == 0 ? "?" : ",?";
    return list + ")";
}

}  // namespace

// parameters_ is the batch size capped by the selection's size, but at least 1: 10 codes with a
// batch size of 1,500 give 10 placeholders, and an empty selection still gives 1, though nextBatch
// then returns none at once.
TitleReader::TitleReader(Database& db, TitleSources sources, std::vector<long long> codes,
                         std::size_t batchSize)
    : db_(db),
      sources_(std::move(sources)),
      codes_(std::move(codes)),
      parameters_(std::max<std::size_t>(1, std::min(batchSize, codes_.size()))) {}

TitleReader::~TitleReader() = default;

std::optional<SelectedTitle> TitleReader::next() {
    // Replacing current_ destroys the previous batch, so SelectedTitle pointers into it stop being
    // valid at this point.
    if (!current_ || nextInCurrent_ == current_->size()) {
        current_ = nextBatch();
        nextInCurrent_ = 0;
        if (!current_)
            return std::nullopt;
    }
    return current_->at(nextInCurrent_++);
}

std::optional<TitleBatch> TitleReader::nextBatch() {
    if (position_ >= codes_.size())
        return std::nullopt;
    // With 3,200 codes and 1,500 parameters the batches cover [0,1500), [1500,3000) and
    // [3000,3200).
    const std::size_t end = std::min(codes_.size(), position_ + parameters_);
    TitleBatch batch;
    batch.codes_.assign(codes_.begin() + std::ptrdiff_t(position_),
                        codes_.begin() + std::ptrdiff_t(end));
    batchCodes_.clear();
    // try_emplace adds a title only once. A code selected twice is bound once, while batch.codes_
    // keeps both places, and both of them point to the same TitleData.
    for (const long long code : batch.codes_) {
        if (batch.titles_.try_emplace(code).second)
            batchCodes_.emplace_back(code);
    }
    readCatalogue(batch);
    if (sources_.copies)
        readCopies(batch);
    if (sources_.storedMarc)
        readStoredMarc(batch);
    // Moved on only after every read has finished, so when a read throws, position_ still marks
    // this batch.
    position_ = end;
    return batch;
}

template <typename Take>
void TitleReader::run(std::unique_ptr<Query>& statement, const std::vector<std::string>& lines,
                      const std::vector<dbvalue::Parameter>& values, Take take) {
    if (!statement) {
        std::string sql = joinLines(lines);
        // Each source's lines hold "(:codes)" once, and it is replaced by as many placeholders as
        // parameters_.
        sql.replace(sql.find(kCodes), kCodes.size(), parameterList(parameters_));
        statement = db_.query();
        statement->prepare(sql);
    }
    Query& query = *statement;
    // The same number of parameters for every batch, so that one prepared statement serves
    // them all: a short batch repeats its last value, which selects nothing more.
    for (std::size_t i = 0; i < parameters_; ++i) {
        // Needs at least one value, which the codes of a non-empty batch give. With 1,500
        // parameters and 200 codes, parameters 199 to 1499 all bind the 200th code.
        const dbvalue::Parameter& value = values[std::min(i, values.size() - 1)];
        if (const long long* integer = std::get_if<long long>(&value))
            query.bind(i, *integer);
        else
            query.bind(i, std::get<std::string>(value));
    }
    query.execute();
    while (query.next())
        take(query.row());
    // Closed before the next source's statement runs, because the connection serves one statement
    // at a time.
    query.close();
}

TitleData* TitleReader::titleOf(TitleBatch& batch, const Row& row, std::string_view keyColumn) {
    // A row whose key is no integer, or is not one of the batch's titles, gets null and is skipped
    // by every caller.
    const std::optional<long long> key = db_.keyRules().integerKey(row.value(keyColumn));
    if (!key)
        return nullptr;
    const auto found = batch.titles_.find(*key);
    return found == batch.titles_.end() ? nullptr : &found->second;
}

void TitleReader::readCatalogue(TitleBatch& batch) {
    const std::string table = sources_.sharedCatalogue ? "lib_freebm" : "lib_bianma";
    std::vector<std::string> lines{kTitleColumns};
    if (sources_.otherMarc)
        lines.emplace_back(",b.bm_othermarc");
    if (sources_.usageCounts) {
        // The counts come with the catalogue row, one statement for all sources of the batch
        // that are keyed by the title: each column asks what the title's own statement asked.
        lines.insert(
            lines.end(),
            {",(select count(*) from lib_jieshu where js_barcode in"
             "(select tm_barcode from lib_tiaoma where tm_code=b.bm_code)) as js_count",
             ",(select count(*) from lib_yuyue where yy_code=b.bm_code) as yy_count",
             ",(select count(*) from lib_goodbooksave where gs_code=b.bm_code) as gs_count",
             ",(select sum(bt_price) from lib_booktuigou where bt_bookid=b.bm_bookid)"
             " as bt_sum"});
    }
    lines.push_back("from " + table + " b where b.bm_code in (:codes)");
    run(catalogue_, lines, batchCodes_, [this, &batch](Row row) {
        TitleData* title = titleOf(batch, row, "bm_code");
        // Only the first catalogue row of a title is taken; a later row for the same code is
        // ignored, and so are its counts.
        if (!title || title->row)
            return;
        if (sources_.usageCounts) {
            title->usage.loans = row.integer("js_count");
            title->usage.reservations = row.integer("yy_count");
            title->usage.saved = row.integer("gs_count");
            // Refunds are asked for only for a title with a book id.
            if (!row.text("bm_bookid").empty())
                title->usage.refunds = row.number("bt_sum");
        }
        // Moved last, because the counts above are read from the row first.
        title->row = std::move(row);
    });
}

void TitleReader::readCopies(TitleBatch& batch) {
    // tm_code always comes first, since titleOf finds each copy's title by it.
    std::string columns = "select tm_code";
    for (const std::string& column : sources_.copyColumns)
        columns.append(",").append(column);
    std::vector<std::string> lines{columns, "from lib_tiaoma ", "where tm_code in (:codes)"};
    // Each condition starts with " and", so it extends the where clause and comes before the order
    // by.
    lines.insert(lines.end(), sources_.copyConditions.begin(), sources_.copyConditions.end());
    // Because of this order, each title's copies vector fills in barcode order.
    lines.emplace_back("order by tm_code,tm_barcode");
    run(copies_, lines, batchCodes_, [this, &batch](Row row) {
        if (TitleData* title = titleOf(batch, row, "tm_code"))
            title->copies.push_back(std::move(row));
    });
}

void TitleReader::readStoredMarc(TitleBatch& batch) {
    run(storedMarc_, {"select * from lib_marc_data where md_code in (:codes)"}, batchCodes_,
        [this, &batch](Row row) {
            TitleData* title = titleOf(batch, row, "md_code");
            // The first row returned for a title is kept and later rows are dropped; the statement
            // sets no order.
            if (title && !title->storedMarc)
                title->storedMarc = std::move(row);
        });
}

long long UsageCounts::recommendations() const {
    // Read as the sum's own statement was read: a count, rounded half to even.
    dbvalue::Value sum;
    // The sum is wrapped as a Real value so that it goes through the same integer conversion as a
    // value read from a column.
    sum.type = dbvalue::Value::Type::Real;
    sum.real = refunds;
    return saved + dbvalue::integer(sum, "iC");
}

TitleSources titleSources(const ExportOptions& options) {
    TitleSources sources;
    // The spreadsheet reads copies with barcode and place, and leaves sharedCatalogue false, so it
    // lists the main catalogue.
    if (options.mode == ExportMode::Sheet) {
        sources.copies = true;
        sources.copyColumns = {"tm_barcode", "tm_place"};
    } else {
        sources.sharedCatalogue = !options.mainCatalogue;
        // Copies and usage counts are read only for the main catalogue with holdings.
        if (options.mainCatalogue && options.holdings) {
            sources.copies = true;
            sources.copyColumns = {"tm_barcode", "tm_place", "tm_initdate"};
            if (options.copyPrices)
                sources.copyColumns.emplace_back("tm_price");
            if (options.hasTmCengjia)
                sources.copyColumns.emplace_back("tm_cengjia");
            if (options.hasTmDianziId)
                sources.copyColumns.emplace_back("tm_dianzi_id");
            sources.usageCounts = options.usageCounts;
        }
        // Under MARC editing the stored MARC comes from lib_marc_data for the main catalogue, or
        // from bm_othermarc for the shared one. The two never both apply.
        sources.storedMarc = options.mainCatalogue && options.marcEditing;
        sources.otherMarc = !options.mainCatalogue && options.marcEditing;
    }
    if (sources.copies) {
        for (const std::string& condition : copyConditions(options.copies))
            sources.copyConditions.push_back(" and " + condition);
    }
    return sources;
}
