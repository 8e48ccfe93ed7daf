/*
 * Pairs a prepared-statement wrapper with a least-recently-used cache. entries_ keeps the owning
 * SQL text and the shared statement, most recent first, and index_ maps string views into those
 * same strings to list iterators. find moves a hit to the front, and insert adds at the front and
 * evicts from the back once kCapacity is passed. Shared ownership lets an evicted statement live
 * on while a caller still holds it.
 */
#include "db/statementcache.h"

#include "db/dberror.h"

#include <sqlite3.h>

namespace dbbackend {

PreparedStatement::PreparedStatement(sqlite3* db, std::string_view sql) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, &tail) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(stmt_);
        throw DbError(message);
    }
    const char* end = sql.data() + sql.size();
    while (tail && tail < end && (*tail == ' ' || (*tail >= '\t' && *tail <= '\r')))
        ++tail;
    if (tail && tail < end) {
        sqlite3_finalize(stmt_);
        throw DbError("Unable to execute multiple statements at a time");
    }
    if (!stmt_)  // only blanks or comments
        throw DbError("No query");
    readColumns();
}

PreparedStatement::~PreparedStatement() {
    sqlite3_finalize(stmt_);
}

int PreparedStatement::parameterCount() const {
    return sqlite3_bind_parameter_count(stmt_);
}

const std::vector<std::string>& PreparedStatement::columns() {
    if (sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0) != compiled_)
        readColumns();
    return columns_;
}

void PreparedStatement::readColumns() {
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

std::shared_ptr<PreparedStatement> StatementCache::find(const std::string& sql) {
    const auto found = index_.find(sql);
    if (found == index_.end())
        return nullptr;
    // splice relinks the node without moving it, so iterators and the key's string stay valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void StatementCache::insert(const std::string& sql, std::shared_ptr<PreparedStatement> statement) {
    // An existing entry is kept as it is, and the new statement is not stored.
    if (index_.count(sql))
        return;
    entries_.emplace_front(sql, std::move(statement));
    // The key views the list's own string, which stays put for as long as its node exists.
    index_.emplace(entries_.front().first, entries_.begin());
    if (entries_.size() > kCapacity) {
        // The index entry goes first, because its key views the string that pop_back destroys.
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
}

void StatementCache::clear() {
    // The index is cleared before the strings its keys view are destroyed.
    index_.clear();
    entries_.clear();
}

}  // namespace dbbackend
