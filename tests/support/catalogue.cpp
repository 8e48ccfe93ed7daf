/*
 * Builds SQLite catalogue files with the suite's tables and runs SQL against them. catalogueSchema
 * assembles every CREATE statement into one script. The Catalogue constructor deletes any file at
 * the path, opens a fresh database there and runs that script through exec, so a new Catalogue
 * starts with empty tables. exec takes whole scripts and execBound one statement with text
 * parameters; both turn a SQLite failure into std::runtime_error carrying the SQL. The connection
 * stays open until the destructor closes it.
 */
#include "catalogue.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Used for both lib_bianma and lib_freebm, so the two title tables stay alike column for column.
// bm_code, as INTEGER PRIMARY KEY, is SQLite's rowid, so a second row with the same code fails to
// insert.
const char* const kTitleColumns =
    "bm_code INTEGER PRIMARY KEY, bm_bookid VARCHAR(20), bm_isbn VARCHAR(20),"
    " bm_bookno VARCHAR(40), bm_allclass VARCHAR(60), bm_date DATETIME, bm_zhd VARCHAR(10),"
    " bm_price FLOAT, bm_bibie VARCHAR(10), bm_country VARCHAR(20), bm_name VARCHAR(200),"
    " bm_namesec VARCHAR(200), bm_namefu VARCHAR(200), bm_author VARCHAR(200),"
    " bm_authorsec VARCHAR(200), bm_paddress VARCHAR(60), bm_publish VARCHAR(100),"
    " bm_pdate VARCHAR(20), bm_pages VARCHAR(20), bm_chart VARCHAR(40), bm_kaiben VARCHAR(20),"
    " bm_appendix VARCHAR(60), bm_serious VARCHAR(100), bm_sauthor VARCHAR(100),"
    " bm_summaary TEXT, bm_subject VARCHAR(200)";

}  // namespace

std::string catalogueSchema(const SchemaOptions& options) {
    std::string sql;
    sql += std::string("CREATE TABLE lib_bianma (") + kTitleColumns + ");\n";
    sql += std::string("CREATE TABLE lib_freebm (") + kTitleColumns + ", bm_othermarc TEXT);\n";
    sql +=
        "CREATE TABLE lib_tiaoma (tm_code INTEGER, tm_barcode VARCHAR(20),"
        " tm_place VARCHAR(10), tm_mark CHAR(1), tm_initdate DATETIME";
    // The optional lib_tiaoma columns are appended before the closing parenthesis added below.
    // With the default SchemaOptions all three are present, and an insert naming a column that was
    // left out fails.
    if (options.tmPrice)
        sql += ", tm_price FLOAT";
    if (options.tmCengjia)
        sql += ", tm_cengjia VARCHAR(20)";
    if (options.tmDianziId)
        sql += ", tm_dianzi_id VARCHAR(40)";
    sql += ");\n";
    sql += "CREATE INDEX ix_tiaoma_code ON lib_tiaoma(tm_code, tm_barcode);\n";
    sql += "CREATE TABLE lib_cunfang (cf_id INTEGER, cf_place VARCHAR(40));\n";
    sql += "CREATE TABLE lib_canshub (cs_canusemarcedit VARCHAR(10));\n";
    sql += "CREATE TABLE lib_regs (re_school VARCHAR(100));\n";
    sql += "CREATE TABLE lib_zhuangdinglx (zd_id INTEGER, zd_zhd VARCHAR(20));\n";
    sql += "CREATE TABLE lib_bibie (bb_id INTEGER, bb_char VARCHAR(10));\n";
    sql += "CREATE TABLE lib_jieshu (js_barcode VARCHAR(20));\n";
    sql += "CREATE INDEX ix_jieshu ON lib_jieshu(js_barcode);\n";
    sql += "CREATE TABLE lib_yuyue (yy_code INTEGER);\n";
    sql += "CREATE INDEX ix_yuyue ON lib_yuyue(yy_code);\n";
    sql += "CREATE TABLE lib_goodbooksave (gs_code INTEGER);\n";
    sql += "CREATE INDEX ix_goodbooksave ON lib_goodbooksave(gs_code);\n";
    sql += "CREATE TABLE lib_booktuigou (bt_bookid VARCHAR(20), bt_price FLOAT);\n";
    sql += "CREATE INDEX ix_booktuigou ON lib_booktuigou(bt_bookid);\n";
    sql += "CREATE TABLE lib_marc_data (md_code INTEGER, md_data TEXT);\n";
    sql += "CREATE INDEX ix_marc_data ON lib_marc_data(md_code);\n";
    if (options.fieldRules) {
        sql +=
            "CREATE TABLE lib_marc_field_rule (mf_code VARCHAR(3), mf_subcode VARCHAR(1),"
            " mf_order INTEGER);\n";
    }
    return sql;
}

Catalogue::Catalogue(const std::string& path, const SchemaOptions& options) : path_(path) {
    // Removing the file first is what makes an existing catalogue be replaced; otherwise
    // sqlite3_open would open it with its old tables, and the script would fail on its first
    // CREATE TABLE.
    std::remove(path.c_str());
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        throw std::runtime_error("cannot create catalogue " + path);
    }
    exec(catalogueSchema(options));
}

Catalogue::~Catalogue() {
    sqlite3_close(db_);
}

void Catalogue::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before sqlite3_free releases it. sqlite3_exec stops at the first
        // failing statement, so the statements of the script before it stay applied.
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(text + " in: " + sql);
    }
}

void Catalogue::execBound(const std::string& sql,
                          const std::initializer_list<std::string>& values) {
    sqlite3_stmt* statement = nullptr;
    // sqlite3_prepare_v2 compiles only the first statement and the tail is not read, so any text
    // after it never runs.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
    }
    int index = 1;
    for (const std::string& value : values) {
        // SQLITE_TRANSIENT makes SQLite copy each value, so the strings need not outlive the step.
        // Parameters are numbered from 1 in list order.
        sqlite3_bind_text(statement, index++, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    // A single step completes an INSERT or UPDATE; a statement that yields rows returns
    // SQLITE_ROW, which is treated as a failure here.
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
}
