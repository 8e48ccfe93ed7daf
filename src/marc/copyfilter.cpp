/*
 * Turns a CopyFilter into SQL conditions on lib_tiaoma, one complete condition per string, meant
 * to be joined by the caller. onOrBefore makes an end day inclusive by comparing against the
 * following day.
 */
#include "marc/copyfilter.h"

#include "common/sqltext.h"
#include "common/textdate.h"

namespace {

// RTRIM drops trailing blanks before counting, so a length of 8 gives "len(RTRIM(tm_barcode))=8".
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
        conditions.push_back(onOrBefore("tm_initdate", filter.registered->to));
    }
    if (filter.barcodes) {
        conditions.push_back("tm_barcode>='" + sqlQuoted(filter.barcodes->from) + "'");
        conditions.push_back("tm_barcode<='" + sqlQuoted(filter.barcodes->to) + "'");
        // The range's own length and barcodeLength are added independently, so both conditions
        // apply when both are set.
        if (filter.barcodes->length > 0)
            conditions.push_back(lengthCondition(filter.barcodes->length));
    }
    if (filter.barcodeLength > 0)
        conditions.push_back(lengthCondition(filter.barcodeLength));
    return conditions;
}

std::string onOrBefore(std::string_view column, const QDate& last) {
    // For a last day D, the condition is column<'D+1', which takes in every time on D.
    const QDate next = last.addDays(1);
    // The following day is invalid when `last` itself is invalid or is QDate's final day. A year
    // past 9999 cannot be written as an ISO date.
    if (!next.isValid() || next.year() > 9999)
        return std::string(column) + "<='9999-12-31 23:59:59.997'";
    return std::string(column) + "<'" + textdate::isoDate(next) + "'";
}
