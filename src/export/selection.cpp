// The checks before a run and the statement that selects the title codes.

#include "common/gbk.h"
#include "common/sqltext.h"
#include "common/textdate.h"
#include "db/database.h"
#include "export/exportform.h"
#include "export/exportrun.h"

namespace {

// The joiner goes only after text that is not empty, so {"1","3"} with "," gives "1,3" and leading
// empty parts add no joiner. An empty list gives empty text.
std::string join(const std::vector<std::string>& parts, std::string_view joiner) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += joiner;
        out += part;
    }
    return out;
}

// The barcode panel is shown only for the main catalogue (see cbBianMaClick), so the range never
// applies to the other one.
bool barcodeRangeInForce(const ExportForm& form) {
    return form.palBar.shown && !form.cbBarAll.ticked;
}

// The date range applies to the copies' registration date.
bool copyDateForm(const ExportForm& form) {
    return !form.ckAll.ticked && form.cbBianMa.ticked && form.rbInitDate.shown &&
           form.rbInitDate.ticked && form.cbTiaoma.ticked;
}

// Step 3: the ids of the ticked stores; false when the store group is in force but nothing is
// ticked.
bool buildStoreIds(const ExportForm& form, std::string& storeIds) {
    // An item's id is its text before the first '.', so "3.Stacks" gives "3". Text without a '.'
    // is used whole, since left(-1) returns the entire string. A hidden group or a ticked "all"
    // box yields no store condition at all.
    storeIds.clear();
    if (!form.grpShuKu.shown || form.cbShuKuAll.ticked)
        return true;
    std::vector<std::string> ids;
    for (const StoreItem& item : form.lstShuKu.items) {
        if (item.ticked)
            ids.push_back(gbk::fromUnicode(item.text.left(item.text.indexOf(QLatin1Char('.')))));
    }
    storeIds = join(ids, ",");
    return !ids.empty();
}

}  // namespace

// The trimmed bounds are written back into the form before any check, so they stay trimmed even
// when a check fails. The checks run in order (barcodes, stores, categories) and the first failing
// one gives the message. The length comparison counts GBK bytes, not characters.
QString checkOptions(ExportForm& form, RunState& run) {
    form.edBarBegin.caption = gbk::trimmed(form.edBarBegin.caption);
    form.edBarEnd.caption = gbk::trimmed(form.edBarEnd.caption);
    if (barcodeRangeInForce(form)) {
        const std::string from = gbk::fromUnicode(form.edBarBegin.caption);
        const std::string to = gbk::fromUnicode(form.edBarEnd.caption);
        if (from.empty() || to.empty())
            return QStringLiteral("请输入起始条码！");
        if (form.cbBarLen.ticked && from.size() != to.size())
            return QStringLiteral("起始条码长度要一样！");
    }
    if (!buildStoreIds(form, run.storeIds))
        return QStringLiteral("至少要选择一个书库！");
    if (!form.cbBookAll.ticked && categoryCondition(form).empty())
        return QStringLiteral("必须选中图书种类");
    return {};
}

// With A and C ticked this gives "(bm_bookno like 'A%') or (bm_bookno like 'C%')". Hidden letters
// start unticked and are never inverted, so they normally add nothing.
std::string categoryCondition(const ExportForm& form) {
    if (form.cbBookAll.ticked)
        return {};
    std::vector<std::string> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (form.category(letter).ticked)
            letters.push_back(std::string("(bm_bookno like '") + letter + "%')");
    }
    return join(letters, " or ");
}

// The result starts with a blank so it can follow "where " or "and ". For example, store ids "1,3"
// with cbOkBook ticked give " tm_place in(1,3) and tm_mark<'4'". The equal-length condition uses
// the GBK byte length of the start bound.
std::string copyCondition(const ExportForm& form, const std::string& storeIds) {
    std::vector<std::string> conditions;
    if (!storeIds.empty())
        conditions.push_back("tm_place in(" + storeIds + ")");
    if (form.cbOkBook.shown && form.cbOkBook.ticked)
        conditions.push_back("tm_mark<'4'");
    if (barcodeRangeInForce(form)) {
        const std::string from = gbk::fromUnicode(form.edBarBegin.caption);
        const std::string to = gbk::fromUnicode(form.edBarEnd.caption);
        conditions.push_back("tm_barcode>='" + sqlQuoted(from) + "'");
        conditions.push_back("tm_barcode<='" + sqlQuoted(to) + "'");
        if (form.cbBarLen.ticked)
            conditions.push_back("len(RTRIM(tm_barcode))=" + std::to_string(from.size()));
    }
    // Item 0 of cbOnlyLen means all lengths, and item n means length n, so the selected index is
    // the required length.
    if (form.cbTiaoma.ticked && form.grpBar.shown && form.cbOnlyLen.selectedIndex > 0 &&
        form.cbLen.ticked) {
        conditions.push_back("len(RTRIM(tm_barcode))=" +
                             std::to_string(form.cbOnlyLen.selectedIndex));
    }
    return conditions.empty() ? std::string() : " " + join(conditions, " and ");
}

// The end date is moved one day later and compared with "<", so the whole end day is included. In
// the registration-date form, the copy conditions go into the same subquery as the dates, and
// copyBlock is cleared so no second subquery is added.
std::vector<std::string> selectionStatement(const ExportForm& form, const std::string& storeIds) {
    const std::string table = form.cbBianMa.ticked ? "lib_bianma" : "lib_freebm";
    const std::string copies = copyCondition(form, storeIds);
    const std::string categories = categoryCondition(form);
    const std::string fromDate = textdate::isoDate(form.dtBegin.value.date());
    const std::string toDate = textdate::isoDate(form.dtEnd.value.date().addDays(1));

    // "bm_code>=0" gives the where clause a first condition, so every line after it can begin with
    // "and".
    std::vector<std::string> lines{"select bm_code from " + table, "where bm_code>=0"};
    bool copyBlock = !copies.empty();
    if (copyDateForm(form)) {
        lines.push_back("  and bm_code in (select tm_code from lib_tiaoma ");
        lines.push_back("                  where tm_initdate>='" + fromDate + "' ");
        lines.push_back("                    and tm_initdate<'" + toDate + "' ");
        if (!copies.empty())
            lines.push_back("  and " + copies);
        lines.push_back(") ");
        copyBlock = false;
    } else if (!form.ckAll.ticked) {
        lines.push_back("  and bm_date>='" + fromDate + "' ");
        lines.push_back("  and bm_date<'" + toDate + "'");
    }
    if (copyBlock) {
        lines.push_back("  and bm_code in (select tm_code from lib_tiaoma ");
        lines.push_back("  where " + copies);
        lines.push_back(") ");
    }
    if (!categories.empty())
        lines.push_back("  and (" + categories + ")");
    if (form.cbISBN.ticked)
        lines.push_back("  and bm_bookid<>''");
    return lines;
}

// Every code is read and the query closed before returning, which gives the total for the progress
// label.
std::vector<long long> selectTitleCodes(Database& db, const std::vector<std::string>& lines) {
    auto qrCode = db.query();
    qrCode->open(lines);
    std::vector<long long> codes;
    while (qrCode->next())
        codes.push_back(qrCode->integer("bm_code"));
    qrCode->close();
    return codes;
}
