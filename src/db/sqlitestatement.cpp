/*
 * Wraps one sqlite3_stmt. The constructor compiles the text and rejects anything after the first
 * statement, and bind turns GBK text parameters into UTF-8 before binding. columns caches the
 * result names and reads them again once SQLite's reprepare counter has moved. A statement that
 * has been stepped needs reset before bind, or SQLite refuses the binding and bind throws.
 */
#include "db/sqlitestatement.h"

#include "common/gbk.h"
#include "db/dberror.h"

#include <sqlite3.h>

namespace dbbackend {

PreparedStatement::PreparedStatement(sqlite3* db, std::string_view sql) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, &tail) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        // On failure stmt_ may still be null; finalizing null does nothing in SQLite.
        sqlite3_finalize(stmt_);
        throw DbError(message);
    }
    const char* end = sql.data() + sql.size();
    // tail points past the first statement, and only whitespace may follow: "select 1; " passes,
    // while "select 1; select 2" throws.
    while (tail && tail < end && (*tail == ' ' || (*tail >= '\t' && *tail <= '\r')))
        ++tail;
    if (tail && tail < end) {
        sqlite3_finalize(stmt_);
        throw DbError("Unable to execute multiple statements at a time");
    }
    // Text holding only blanks or comments compiles without error but yields no statement.
    if (!stmt_)  // only blanks or comments
        throw DbError("No query");
    readColumns();
}

PreparedStatement::~PreparedStatement() {
    sqlite3_finalize(stmt_);
}

void PreparedStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void PreparedStatement::bind(const std::vector<dbvalue::Parameter>& values) {
    const int expected = sqlite3_bind_parameter_count(stmt_);
    if (int(values.size()) != expected) {
        throw DbError("The statement has " + std::to_string(expected) + " parameters, " +
                      std::to_string(values.size()) + " values were bound");
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1.
        const int index = int(i) + 1;
        int bound = SQLITE_OK;
        if (const long long* integer = std::get_if<long long>(&values[i])) {
            bound = sqlite3_bind_int64(stmt_, index, *integer);
        } else {
            const std::string text =
                gbk::toUnicode(std::get<std::string>(values[i])).toUtf8().toStdString();
            bound =
                sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        }
        if (bound != SQLITE_OK)
            throw DbError(sqlite3_errstr(bound));
    }
}

const std::vector<std::string>& PreparedStatement::columns() {
    if (sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0) != compiled_)
        readColumns();
    return columns_;
}

void PreparedStatement::readColumns() {
    // Recorded so that columns() can tell when a recompile has happened since.
    compiled_ = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int count = sqlite3_column_count(stmt_);
    columns_.clear();
    columns_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt_, i);
        std::string column = name ? name : "";
        // Quotes around a name are no part of it.
        std::erase(column, '"');
        columns_.push_back(std::move(column));
    }
}

}  // namespace dbbackend
