#include "marc/copyfilter.h"

#include "common/sqltext.h"
#include "common/textdate.h"

namespace {

std::string lengthCondition(int length) {
    return "len(RTRIM(tm_barcode))=" + std::to_string(length);
}

std::vector<std::string> copyStatement(std::vector<std::string> lines, const ExportOptions& options,
                                       long long code) {
    lines.emplace_back("from lib_tiaoma ");
    lines.push_back("where tm_code = " + std::to_string(code));
    for (const std::string& condition : copyConditions(options.copies))
        lines.push_back(" and " + condition);
    lines.emplace_back("order by tm_barcode");
    return lines;
}

}  // namespace

std::vector<std::string> copyConditions(const CopyFilter& filter) {
    std::vector<std::string> conditions;
    if (!filter.storeIds.empty()) {
        std::string ids;
        for (const long long id : filter.storeIds)
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        conditions.push_back("tm_place in(" + ids + ")");
    }
    if (filter.normalOnly)
        conditions.emplace_back("tm_mark<'4'");
    if (filter.registered) {
        conditions.push_back("tm_initdate>='" + textdate::isoDate(filter.registered->from) + "'");
        // The day after the end date, so that the whole end day is included.
        conditions.push_back("tm_initdate<'" + textdate::isoDate(filter.registered->to.addDays(1)) +
                             "'");
    }
    if (filter.barcodes) {
        conditions.push_back("tm_barcode>='" + sqlQuoted(filter.barcodes->from) + "'");
        conditions.push_back("tm_barcode<='" + sqlQuoted(filter.barcodes->to) + "'");
        if (filter.barcodes->length > 0)
            conditions.push_back(lengthCondition(filter.barcodes->length));
    }
    if (filter.barcodeLength > 0)
        conditions.push_back(lengthCondition(filter.barcodeLength));
    return conditions;
}

std::vector<std::string> holdingsCopyStatement(const ExportOptions& options, long long code) {
    std::vector<std::string> columns{"select tm_barcode,tm_place,tm_initdate"};
    if (options.copyPrices)
        columns.emplace_back(",tm_price ");
    if (options.hasTmCengjia)
        columns.emplace_back(",tm_cengjia ");
    if (options.hasTmDianziId)
        columns.emplace_back(",tm_dianzi_id ");
    return copyStatement(std::move(columns), options, code);
}

std::vector<std::string> sheetCopyStatement(const ExportOptions& options, long long code) {
    return copyStatement({"select tm_barcode,tm_place"}, options, code);
}
