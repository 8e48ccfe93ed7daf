#include "sheet/sheetline.h"

#include "common/gbk.h"
#include "common/money.h"
#include "common/textdate.h"
#include "db/database.h"
#include "marc/lookups.h"

namespace {

// Comma-safe: a value never adds, shifts or splits a column or a line of the spreadsheet, so
// its commas become full-width commas and its line breaks blanks. Its double quotes become
// full-width ones too: a column that starts with a quote is read by spreadsheet programs as a
// quoted field, which swallows commas and line ends up to the next quote anywhere in the file.
std::string cell(std::string_view value) {
    std::string out = gbk::replaceAll(value, ",", "\xA3\xAC");  // "，"
    gbk::replaceAllIn(out, "\"", "\xA3\xA2");                   // "＂"
    for (char& c : out) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

const char* const kCommaSafeBefore[] = {"bm_isbn",   "bm_name",      "bm_namesec", "bm_namefu",
                                        "bm_author", "bm_authorsec", "bm_bookno",  "bm_allclass"};
const char* const kCommaSafeAfter[] = {"bm_paddress", "bm_publish", "bm_pdate",
                                       "bm_pages",    "bm_chart",   "bm_kaiben",
                                       "bm_appendix", "bm_serious", "bm_sauthor"};

}  // namespace

std::string spreadsheetHeader() {
    return "bm_code,bm_isbn,bm_name,bm_namesec,bm_namefu,bm_author,bm_authorsec,bm_bookno,"
           "bm_allclass,bm_date,"
           "bm_zhd,bm_price,bm_country,bm_paddress,bm_publish,bm_pdate,bm_pages,bm_chart,"
           "bm_kaiben,"
           "bm_appendix,bm_serious,bm_sauthor,bm_subject,bm_summary,bm_number,"
           "tm_barcode:tm_place;";
}

SheetLineBuilder::SheetLineBuilder(const ExportOptions& options, Lookups& lookups)
    : options_(options), lookups_(lookups) {}

std::optional<SheetLine> SheetLineBuilder::GetOneRecordForExcel(const TitleData& title) {
    if (!title.row)
        return std::nullopt;
    const Row& row = *title.row;

    std::string line = cell(row.text("bm_code"));
    for (const char* column : kCommaSafeBefore)
        line.append(",").append(cell(row.text(column)));
    line.append(",").append(textdate::isoDate(row.date("bm_date")));
    line.append(",").append(cell(bindingNameOrDefault(lookups_, row.text("bm_zhd"))));
    line.append(",").append(formatMoney(row.number("bm_price")));
    line.append(",").append(cell(row.text("bm_country")));
    for (const char* column : kCommaSafeAfter)
        line.append(",").append(cell(row.text(column)));
    const std::string subject = gbk::trimmed(gbk::replaceAll(row.text("bm_subject"), "-", " "));
    line.append(",").append(cell(subject));
    // Line breaks become blanks one for one (a CR LF gives two), with no trimming.
    line.append(",").append(cell(row.text("bm_summaary")));

    const long copies = appendCopyColumns(line, title.copies);
    return SheetLine{std::move(line), copies};
}

// "," count "," copy list, where the list is prefix + barcode ":" place, joined by ";".
long SheetLineBuilder::appendCopyColumns(std::string& line, const std::vector<Row>& copies) const {
    long count = 0;
    std::string list;
    for (const Row& copy : copies) {
        if (count > 0)
            list.append(";");
        list.append(options_.barcodePrefix).append(copy.text("tm_barcode")).append(":");
        list.append(copy.text("tm_place"));
        ++count;
    }
    line.append(",").append(std::to_string(count)).append(",").append(cell(list));
    return count;
}
