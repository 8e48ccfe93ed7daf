/*
 * Builds the hostile catalogue through the raw SQLite API. buildHostileCatalogue opens a Catalogue
 * with the schema options, then fills the code tables, the main titles and the shared titles
 * inside one transaction, and returns the title codes tests should expect. Rows come from
 * hostilerows as ordered column/value pairs and go through insert, which binds every value, so
 * quotes and separators reach the database unchanged. execSql only runs fixed UPDATEs that turn
 * columns into BLOBs once the rows exist. addCopy adds the optional copy columns only when the
 * schema has them, so one builder serves every schema variant.
 */
#include "hostile.h"

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "hostilerows.h"

namespace {

using namespace hostilerows;

// One insert with every value bound: text as UTF-8 (SQLite's column affinity turns numeric
// text into numbers), NULL for a missing value.
void insert(sqlite3* db, const std::string& table, const Row& row) {
    // Column names and the table name go into the SQL text; only values are bound.
    std::string columns;
    std::string marks;
    for (std::size_t i = 0; i < row.size(); ++i) {
        columns += (i ? "," : "") + std::string(row[i].first);
        // Numbered parameters "?1,?2,..." match bind index i + 1, e.g. three columns give
        // "?1,?2,?3".
        marks += (i ? ",?" : "?") + std::to_string(i + 1);
    }
    const std::string sql = "insert into " + table + " (" + columns + ") values (" + marks + ")";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Value& value = row[i].second;
        const int index = static_cast<int>(i + 1);
        // An empty optional binds NULL; an empty string binds '' and stays distinct from NULL.
        if (value)
            sqlite3_bind_text(statement, index, value->data(), static_cast<int>(value->size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(statement, index);
    }
    const int rc = sqlite3_step(statement);
    // The statement is finalized before the result is checked, so a failing insert does not leave
    // it open when the exception leaves.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
}

// SQL of our own, for what binding text cannot give: BLOBs.
void execSql(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    // sqlite3_exec runs every ';'-separated statement in the text, which the BLOB updates rely on.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free, since the error text belongs to SQLite.
        const std::string message = error ? error : "sqlite3_exec failed";
        sqlite3_free(error);
        throw std::runtime_error(message + " in: " + sql);
    }
}

// copy is taken by value, so appending the optional columns leaves the caller's row untouched.
void addCopy(sqlite3* db, const HostileOptions& options, Row copy, const Value& price,
             const Value& cengjia, const Value& dianziId) {
    if (options.schema.tmPrice)
        copy.push_back({"tm_price", price});
    if (options.schema.tmCengjia)
        copy.push_back({"tm_cengjia", cengjia});
    if (options.schema.tmDianziId)
        copy.push_back({"tm_dianzi_id", dianziId});
    insert(db, "lib_tiaoma", copy);
}

// One ordinary copy that the window's default selection takes.
void addPlainCopy(sqlite3* db, const HostileOptions& options, long long code,
                  const std::string& barcode) {
    addCopy(db, options,
            {{"tm_code", std::to_string(code)},
             {"tm_barcode", barcode},
             {"tm_place", "1"},
             {"tm_mark", "0"},
             {"tm_initdate", "2024-03-01 00:00:00"}},
            "19.9", "二层", "E" + barcode);
}

// Copies PREFIX0001, PREFIX0002 ... in one store.
void addNumberedCopies(sqlite3* db, const HostileOptions& options, long long code,
                       const std::string& prefix, int count) {
    // The barcode is padded to four digits, e.g. prefix "M" and i = 7 give "M0007", and i = 1050
    // gives "N1050".
    for (int i = 1; i <= count; ++i) {
        const std::string number = std::to_string(i);
        addCopy(db, options,
                {{"tm_code", std::to_string(code)},
                 {"tm_barcode", prefix + std::string(4 - number.size(), '0') + number},
                 {"tm_place", "1"},
                 {"tm_mark", "0"},
                 {"tm_initdate", "2024-03-01 00:00:00"}},
                "9.5", "C", std::nullopt);
    }
}

void addCodeTables(sqlite3* db, const HostileOptions& options) {
    // Store 3 has a NULL name, and store 2 a name full of separators.
    insert(db, "lib_cunfang", {{"cf_id", "1"}, {"cf_place", "中文图书库"}});
    insert(db, "lib_cunfang", {{"cf_id", "2"}, {"cf_place", hostileText("外文库")}});
    insert(db, "lib_cunfang", {{"cf_id", "3"}, {"cf_place", std::nullopt}});
    // marcEditing decides whether stored MARC text is merged, so both behaviours can be built from
    // the same rows.
    insert(db, "lib_canshub", {{"cs_canusemarcedit", options.marcEditing ? "1" : "0"}});
    insert(db, "lib_regs", {{"re_school", hostileText("示范大学图书馆")}});
    insert(db, "lib_zhuangdinglx", {{"zd_id", "1"}, {"zd_zhd", hostileText("精装")}});
    insert(db, "lib_zhuangdinglx", {{"zd_id", "2"}, {"zd_zhd", std::nullopt}});
    // A currency code padded with a blank and a tab.
    insert(db, "lib_bibie", {{"bb_id", "1"}, {"bb_char", " US$\t"}});
    // Without the rule table the early return skips the rules; everything else is inserted in both
    // variants.
    if (!options.schema.fieldRules)
        return;
    // Odd orders too: none, negative, more than two digits.
    const std::vector<std::pair<std::string, Value>> rules{
        {"200a", "1"},   {"200h", "2"}, {"200f", "-3"},  {"905a", std::nullopt},
        {"701a", "123"}, {"010b", "7"}, {"905z", "112"}, {"906f", "0"}};
    // Each key splits into a 3-character tag and a subfield code, e.g. "200f" gives mf_code "200",
    // mf_subcode "f" and order "-3".
    for (const auto& [key, order] : rules)
        insert(db, "lib_marc_field_rule",
               {{"mf_code", key.substr(0, 3)}, {"mf_subcode", key.substr(3)}, {"mf_order", order}});
}

void addMainTitles(sqlite3* db, const HostileOptions& options) {
    using namespace hostile;
    // NULL everywhere: the title, its copies, its stored MARC text.
    insert(db, "lib_bianma", {{"bm_code", std::to_string(kAllNull)}});
    // One copy has tm_mark 0 and one has no mark at all, so both a taken and an untaken NULL copy
    // exist.
    addCopy(db, options, {{"tm_code", std::to_string(kAllNull)}, {"tm_mark", "0"}}, std::nullopt,
            std::nullopt, std::nullopt);
    addCopy(db, options, {{"tm_code", std::to_string(kAllNull)}}, std::nullopt, std::nullopt,
            std::nullopt);
    insert(db, "lib_marc_data", {{"md_code", std::to_string(kAllNull)}, {"md_data", std::nullopt}});

    insert(db, "lib_bianma", separatorsRow(kSeparators, true));
    const std::vector<std::string> barcodes{
        "S'1 ", " S\"2", "S,3\r\n", std::string("S4\x1F\x1E\x1D"), "'; drop table lib_bianma; --"};
    // Each barcode also gets a loan row, so the loan lookup by barcode meets the same quotes and
    // control characters.
    for (std::size_t i = 0; i < barcodes.size(); ++i) {
        addCopy(db, options,
                {{"tm_code", std::to_string(kSeparators)},
                 {"tm_barcode", barcodes[i]},
                 {"tm_place", i % 2 ? "0'1" : hostileText("库")},
                 {"tm_mark", "0"},
                 {"tm_initdate", i == 0 ? Value() : Value("2024-03-01 00:00:00")}},
                i == 1 ? Value() : Value("1.5"), hostileText("层架"), hostileText("电子"));
        insert(db, "lib_jieshu", {{"js_barcode", barcodes[i]}});
    }
    insert(db, "lib_yuyue", {{"yy_code", std::to_string(kSeparators)}});
    insert(db, "lib_goodbooksave", {{"gs_code", std::to_string(kSeparators)}});
    // The refund points at a book id made of hostile text, not at a title code.
    insert(db, "lib_booktuigou", {{"bt_bookid", hostileText("书号")}, {"bt_price", "2.5"}});
    insert(
        db, "lib_marc_data",
        {{"md_code", std::to_string(kSeparators)},
         {"md_data", storedItems({"200a" + hostileText("存储题名"), "330a" + hostileText("要")})}});

    insert(db, "lib_bianma", outsideGbkRow(kOutsideGbk));
    addPlainCopy(db, options, kOutsideGbk, "G001");
    insert(db, "lib_marc_data",
           {{"md_code", std::to_string(kOutsideGbk)}, {"md_data", storedItems({"200e副题😀"})}});

    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kManyCopies)},
            {"bm_bookno", "K1/2/3"},
            {"bm_date", "2024-01-01 00:00:00"},
            {"bm_price", "9.5"},
            {"bm_name", "多册书"}});
    addNumberedCopies(db, options, kManyCopies, "M", kManyCopiesCount);

    insert(db, "lib_bianma", longTitleRow(kLongTitle));
    addPlainCopy(db, options, kLongTitle, "L001");

    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kHugeSummary)},
            {"bm_bookno", "Z2"},
            {"bm_date", "2020-01-01 00:00:00"},
            {"bm_name", "长摘要"},
            {"bm_summaary", repeated("文", 60000)}});  // 120,000 GBK bytes
    addPlainCopy(db, options, kHugeSummary, "H001");

    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kStoredItems)},
            {"bm_bookno", "A1/1"},
            {"bm_date", "2019-09-09 00:00:00"},
            {"bm_name", "原题名"}});
    addPlainCopy(db, options, kStoredItems, "T001");
    // A record identifier of its own, empty items, items too short to hold a code, an empty
    // value, a header item without indicators, and a last item without its 0x1F.
    insert(db, "lib_marc_data",
           {{"md_code", std::to_string(kStoredItems)},
            {"md_data", storedItems({"001 B", "", "20", "", "200 0 ", "200a存储题名", "2", "701 ",
                                     "701a王五", "7", "010d", "200"}) +
                            "606a不合并"}});

    insert(db, "lib_bianma", plainChineseRow(kPlainChinese, "三国演义·上册", true));
    // P002 is inserted before P001, so row order and barcode order differ.
    addPlainCopy(db, options, kPlainChinese, "P002");
    addPlainCopy(db, options, kPlainChinese, "P001");

    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kThousandCopies)},
            {"bm_bookno", "K2"},
            {"bm_date", "2024-01-01 00:00:00"},
            {"bm_name", "千册书"}});
    addNumberedCopies(db, options, kThousandCopies, "N", kThousandCopiesCount);

    insert(db, "lib_bianma", extensionRow(kExtension, true));
    addPlainCopy(db, options, kExtension, "乥b東1");
    // The second copy carries extension characters in its shelf and electronic-id columns as well.
    addCopy(db, options,
            {{"tm_code", std::to_string(kExtension)},
             {"tm_barcode", "乥b東2"},
             {"tm_place", "1"},
             {"tm_mark", "0"},
             {"tm_initdate", "2024-03-01 00:00:00"}},
            "1", kExtensionChars, kExtensionChars);

    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kStoredOdd)},
            {"bm_bookno", "A2"},
            {"bm_date", "2019-09-09 00:00:00"},
            {"bm_name", "原题名"}});
    addPlainCopy(db, options, kStoredOdd, "O001");
    insert(db, "lib_marc_data",
           {{"md_code", std::to_string(kStoredOdd)}, {"md_data", oddStoredItems()}});

    // BLOBs: UTF-8 as bytes, bytes that are no UTF-8, GBK bytes stored as they are.
    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kBlobs)},
            {"bm_bookno", "B1"},
            {"bm_date", "2020-01-01 00:00:00"}});
    addPlainCopy(db, options, kBlobs, "B001");
    // The MARC row is inserted empty first, because the BLOB value is only set by the UPDATE
    // below.
    insert(db, "lib_marc_data", {{"md_code", std::to_string(kBlobs)}, {"md_data", ""}});
    execSql(db,
            "update lib_bianma set bm_name = x'E4B8AD41FFB0', bm_author = x'B0A1D6F8',"
            " bm_isbn = x'FF', bm_publish = x'B0', bm_summaary = x'0AFF0D', bm_subject = x'2DB02D'"
            " where bm_code = " +
                std::to_string(kBlobs) +
                ";"
                "update lib_tiaoma set tm_barcode = x'42B0', tm_place = x'31FF'"
                " where tm_code = " +
                std::to_string(kBlobs) +
                ";"
                "update lib_marc_data set md_data = x'33333061FF411F'"
                " where md_code = " +
                std::to_string(kBlobs));

    std::string names;
    // Builds "张1，张2，...，张1002"; "主编" is added once after the last name.
    for (int i = 1; i <= kThousandNamesCount; ++i)
        names += (i > 1 ? "，张" : "张") + std::to_string(i);
    insert(db, "lib_bianma",
           {{"bm_code", std::to_string(kThousandNames)},
            {"bm_bookno", "N1"},
            {"bm_date", "2024-01-01 00:00:00"},
            {"bm_name", "多作者"},
            {"bm_author", names + "主编"}});
    addPlainCopy(db, options, kThousandNames, "W001");
}

void addSharedTitles(sqlite3* db) {
    using namespace hostile;
    // The shared catalogue gets only title rows: no copies, loans or stored-MARC rows, as its
    // stored text goes in bm_othermarc.
    insert(db, "lib_freebm", {{"bm_code", std::to_string(kSharedAllNull)}});

    // false leaves out bm_isbn; the stored items begin with an empty item and a 1-character item.
    Row separators = separatorsRow(kSharedSeparators, false);
    separators.push_back(
        {"bm_othermarc", storedItems({"", "2", "200 1 ", "200a" + hostileText("共享题名"), "701 ",
                                      "701a" + hostileText("名")})});
    insert(db, "lib_freebm", separators);

    insert(db, "lib_freebm", outsideGbkRow(kSharedOutsideGbk));
    insert(db, "lib_freebm", longTitleRow(kSharedLongTitle));

    Row plain = plainChineseRow(kSharedPlainChinese, "三国演义·下册", false);
    // This "001 B" is the same record identifier as title 7's.
    plain.push_back({"bm_othermarc", storedItems({"200 1 ", "200a红楼梦", "001 B"})});
    insert(db, "lib_freebm", plain);

    Row extension = extensionRow(kSharedExtension, false);
    extension.push_back({"bm_othermarc", oddStoredItems()});
    insert(db, "lib_freebm", extension);

    insert(db, "lib_freebm",
           {{"bm_code", std::to_string(kSharedBlobs)}, {"bm_date", "2020-01-01 00:00:00"}});
    execSql(db,
            "update lib_freebm set bm_name = x'E4B8AD41FFB0', bm_bookid = x'FF',"
            " bm_othermarc = x'3230302031FF1F' where bm_code = " +
                std::to_string(kSharedBlobs));
}

}  // namespace

std::string hostileText(const std::string& chinese) {
    // Pieces are joined with operator+ because "d", "e" and "f" are hex digits: written as one
    // literal, "\x1Dd" would be read as a single escape.
    return chinese + "'s \"q\", a\r\nb\tc" + "\x1D" + "d" + "\x1E" + "e" + "\x1F" + "f " +
           hostile::kExtensionChars + chinese;
}

HostileCatalogue buildHostileCatalogue(const std::string& path, const HostileOptions& options) {
    using namespace hostile;
    Catalogue cat(path, options.schema);
    // One transaction around every insert, so the thousands of copy rows are committed once and
    // not one by one.
    cat.exec("begin");
    addCodeTables(cat.handle(), options);
    addMainTitles(cat.handle(), options);
    addSharedTitles(cat.handle());
    cat.exec("commit");

    HostileCatalogue titles;
    titles.mainTitles = {kAllNull,     kSeparators,  kOutsideGbk,   kManyCopies,     kLongTitle,
                         kHugeSummary, kStoredItems, kPlainChinese, kThousandCopies, kExtension,
                         kStoredOdd,   kBlobs,       kThousandNames};
    titles.sharedTitles = {kSharedAllNull,   kSharedSeparators,   kSharedOutsideGbk,
                           kSharedLongTitle, kSharedPlainChinese, kSharedExtension,
                           kSharedBlobs};
    // These lists repeat by hand which codes were built too long; a change to the rows must be
    // reflected here.
    titles.mainTooLong = {kLongTitle, kHugeSummary};
    titles.mainTooLongPerCopy = {kManyCopies};
    titles.sharedTooLong = {kSharedLongTitle};
    return titles;
}
