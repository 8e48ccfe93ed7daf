#pragma once

// One compiled SQLite statement: prepared once, then run as often as needed with its values
// bound anew each time.

#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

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
    // Ends a run (and its read transaction) and drops the values bound.
    void reset();
    // Binds the values to the parameters in order (texts go in as UTF-8). Throws DbError when
    // their number is not the statement's.
    void bind(const std::vector<dbvalue::Parameter>& values);
    // The result's column names; read again when SQLite had to recompile the statement after a
    // schema change.
    const std::vector<std::string>& columns();

  private:
    void readColumns();
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::string> columns_;
    int compiled_ = 0;  // SQLite's recompile count when the columns were read
};

}  // namespace dbbackend
