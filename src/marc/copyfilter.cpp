#include "marc/copyfilter.h"

#include "common/gbk.h"
#include "common/sqltext.h"
#include "common/textdate.h"
#include "export/exportform.h"

namespace {

const char* const kLengthCondition = " and len(RTRIM(tm_barcode))=";

std::vector<std::string> copyStatement(std::vector<std::string> lines, const ExportForm& form,
                                       const std::string& storeIds, long long code) {
    lines.emplace_back("from lib_tiaoma ");
    lines.push_back("where tm_code = " + std::to_string(code));
    for (std::string& line : copyFilterLines(form, storeIds))
        lines.push_back(std::move(line));
    lines.emplace_back("order by tm_barcode");
    return lines;
}

}  // namespace

std::vector<std::string> copyFilterLines(const ExportForm& form, const std::string& storeIds) {
    std::vector<std::string> lines;
    if (form.cbBianMa.ticked && form.cbTiaoma.ticked) {
        if (!storeIds.empty())
            lines.push_back(" and tm_place in(" + storeIds + ")");
        if (form.cbOkBook.ticked)
            lines.push_back(" and tm_mark<'4'");
        if (!form.ckAll.ticked && form.rbInitDate.shown && form.rbInitDate.ticked) {
            lines.push_back("  and tm_initdate>='" + textdate::isoDate(form.dtBegin.value.date()) +
                            "' ");
            // The day after the end date, so that the whole end day is included.
            lines.push_back("  and tm_initdate<'" +
                            textdate::isoDate(form.dtEnd.value.date().addDays(1)) + "'");
        }
        if (form.palBar.shown && !form.cbBarAll.ticked) {
            const std::string begin = gbk::fromUnicode(form.edBarBegin.caption);
            lines.push_back(" and tm_barcode>='" + sqlQuoted(begin) + "'");
            lines.push_back(" and tm_barcode<='" +
                            sqlQuoted(gbk::fromUnicode(form.edBarEnd.caption)) + "'");
            if (form.cbBarLen.ticked)
                lines.push_back(kLengthCondition + std::to_string(begin.size()));
        }
    }
    // The item index of cbOnlyLen is the barcode length itself; index 0 means every length.
    if (form.cbTiaoma.ticked && form.grpBar.shown && form.cbOnlyLen.selectedIndex > 0 &&
        form.cbLen.ticked) {
        lines.push_back(kLengthCondition + std::to_string(form.cbOnlyLen.selectedIndex));
    }
    return lines;
}

std::string barcodePrefix(const ExportForm& form) {
    return gbk::upperAscii(gbk::trimmed(gbk::fromUnicode(form.edBarLeft.caption)));
}

bool copyPricesWanted(const ExportForm& form) {
    return form.hasTmPrice && form.cbTmPrice.shown && form.cbTmPrice.ticked;
}

std::vector<std::string> holdingsCopyStatement(const ExportForm& form, const std::string& storeIds,
                                               long long code) {
    std::vector<std::string> columns{"select tm_barcode,tm_place,tm_initdate"};
    if (copyPricesWanted(form))
        columns.emplace_back(",tm_price ");
    if (form.hasTmCengjia)
        columns.emplace_back(",tm_cengjia ");
    if (form.hasTmDianziId)
        columns.emplace_back(",tm_dianzi_id ");
    return copyStatement(std::move(columns), form, storeIds, code);
}

std::vector<std::string> sheetCopyStatement(const ExportForm& form, const std::string& storeIds,
                                            long long code) {
    return copyStatement({"select tm_barcode,tm_place"}, form, storeIds, code);
}
