#include "marc/copyfilter.h"

#include "common/sqltext.h"
#include "common/textdate.h"

namespace {

std::string lengthCondition(int length) {
    return "len(RTRIM(tm_barcode))=" + std::to_string(length);
}

}  // namespace

std::vector<std::string> copyConditions(const CopyFilter& filter) {
    std::vector<std::string> conditions;
    if (!filter.storeIds.empty()) {
        std::string ids;
        for (const long long id : filter.storeIds) {
            if (!ids.empty())
                ids += ',';
            ids += std::to_string(id);
        }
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
