#include "run/selection.h"

#include "common/gbk.h"
#include "common/textdate.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/copyfilter.h"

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
    }
    if (form.grpShuKu.shown && !form.cbShuKuAll.ticked && form.tickedStoreIds().empty())
        return QStringLiteral("至少要选择一个书库！");
    if (!form.cbBookAll.ticked && categoryCondition(form.snapshot()).empty())
        return QStringLiteral("必须选中图书种类");
    // A range that ends before it begins would select nothing and still report success.
    if (!form.ckAll.ticked && form.dtBegin.value.date() > form.dtEnd.value.date())
        return QStringLiteral("起始日期不能晚于结束日期！");
    return {};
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
        const std::string toDate = textdate::isoDate(options.dates->to.addDays(1));
        if (options.datesOnCopies) {
            lines.push_back("  and bm_code in (select tm_code from lib_tiaoma ");
            lines.push_back("                  where tm_initdate>='" + fromDate + "' ");
            lines.push_back("                    and tm_initdate<'" + toDate + "' ");
            if (!copies.empty())
                lines.push_back("  and " + copies);
            lines.push_back(") ");
            copyBlock = false;
        } else {
            lines.push_back("  and bm_date>='" + fromDate + "' ");
            lines.push_back("  and bm_date<'" + toDate + "'");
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

std::vector<long long> selectTitleCodes(Database& db, const std::vector<std::string>& lines) {
    auto qrCode = db.query();
    qrCode->open(lines);
    std::vector<long long> codes;
    while (qrCode->next())
        codes.push_back(qrCode->integer("bm_code"));
    qrCode->close();
    return codes;
}
