// The ODBC floor: what reading the columns the export reads from lib_bianma and lib_tiaoma costs
// through unixODBC and a driver, with nothing done with the values: bound columns, blocks of
// 1,000 rows, every value as SQL_C_CHAR. Usage: cnmarc-odbc-floor CONNECTION-STRING

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cnmarc-odbc-floor CONNECTION-STRING\n");
        return 2;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC 3 behaviour has to be set on the environment before a connection handle is allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // With SQL_DRIVER_NOPROMPT the driver shows no dialog, so the argument must carry everything
    // the connection needs.
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(argv[1]), SQL_NTS,
                                        nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        std::fprintf(stderr, "cnmarc-odbc-floor: cannot connect\n");
        return 1;
    }
    const char* statements[] = {
        "select bm_code, bm_bookid, bm_isbn, bm_bookno, bm_allclass, bm_date, bm_zhd, bm_price, "
        "bm_bibie, bm_country, bm_name, bm_namesec, bm_namefu, bm_author, bm_authorsec, "
        "bm_paddress, bm_publish, bm_pdate, bm_pages, bm_chart, bm_kaiben, bm_appendix, "
        "bm_serious, bm_sauthor, bm_summaary, bm_subject from lib_bianma",
        "select tm_code, tm_barcode, tm_place, tm_mark, tm_initdate, tm_price, tm_cengjia, "
        "tm_dianzi_id from lib_tiaoma"};
    constexpr SQLULEN kRows = 1000;
    // Each column gets kRows slots of kWidth bytes; SQL_C_CHAR keeps a terminating null, so a
    // value longer than 511 bytes is cut, which the fetch reports as SQL_SUCCESS_WITH_INFO and
    // SQL_SUCCEEDED lets through.
    constexpr SQLLEN kWidth = 512;
    long long rows = 0;
    for (const char* sql : statements) {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
        SQLULEN fetched = 0;
        // Set before execution so that each SQLFetch fills up to kRows rows and writes their count
        // into fetched.
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        if (!SQL_SUCCEEDED(SQLExecDirect(
                statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS))) {
            std::fprintf(stderr, "cnmarc-odbc-floor: the statement failed\n");
            return 1;
        }
        SQLSMALLINT count = 0;
        SQLNumResultCols(statement, &count);
        const auto columns = std::size_t(count);
        // Column-wise binding, the default: row r of a column lands at offset r × kWidth in its
        // buffer. The 26 columns of lib_bianma take 26 × 1000 × 512 = 13,312,000 bytes.
        std::vector<std::vector<char>> buffers(columns, std::vector<char>(kWidth * kRows));
        std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(kRows));
        for (SQLSMALLINT i = 0; i < count; ++i)
            SQLBindCol(statement, SQLUSMALLINT(i + 1), SQL_C_CHAR, buffers[std::size_t(i)].data(),
                       kWidth, lengths[std::size_t(i)].data());
        // Ends on SQL_NO_DATA or on any failed fetch, keeping the rows counted before it.
        for (SQLRETURN result;
             (result = SQLFetch(statement)) != SQL_NO_DATA && SQL_SUCCEEDED(result);)
            rows += SQLLEN(fetched);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    SQLDisconnect(dbc);
    std::printf("%lld rows\n", rows);
    return 0;
}
