#pragma once

// Prepared SQLite statements kept for reuse, keyed by their text, the least recently used one
// dropped first. Compiling a statement costs more than running it for the per-title statements,
// which differ only in their bound values.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbbackend {

class PreparedStatement {
  public:
    // Throws DbError with SQLite's text when the statement cannot be compiled, and for more
    // than one statement in the text.
    PreparedStatement(sqlite3* db, std::string_view sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    int parameterCount() const;
    // The result's column names; read again when SQLite had to recompile the statement after a
    // schema change.
    const std::vector<std::string>& columns();

    bool inUse = false;

  private:
    void readColumns();
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::string> columns_;
    int compiled_ = 0;  // SQLite's recompile count when the columns were read
};

class StatementCache {
  public:
    static constexpr size_t kCapacity = 64;

    // The cached statement for the text (moved to the front), or null.
    std::shared_ptr<PreparedStatement> find(const std::string& sql);
    void insert(const std::string& sql, std::shared_ptr<PreparedStatement> statement);
    void clear();

  private:
    using Entry = std::pair<std::string, std::shared_ptr<PreparedStatement>>;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace dbbackend
