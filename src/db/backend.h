#pragma once

// What Database and Query need from an engine: a connection that hands out cursors, and cursors
// that run one statement at a time and read its rows forward. Two engines implement it:
// unixODBC's C interface (SQL Server through FreeTDS, or any other data source) and SQLite
// through its own C interface. A benchmark may wrap a connection (Database::open's `wrap`), so
// everything goes through here.

#include "db/connectlimits.h"
#include "db/value.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbbackend {

class Cursor {
  public:
    virtual ~Cursor() = default;
    // Runs the statement as it stands (GBK text as the callers build it) and positions before
    // the first row. Throws DbError with the engine's text.
    virtual void open(std::string_view sql) = 0;
    // Compiles a statement whose values are "?" parameters, for execute(). Throws DbError.
    virtual void prepare(std::string_view sql) = 0;
    // Runs the prepared statement with these values for its parameters, in order, and positions
    // before the first row. Throws DbError.
    virtual void execute(const std::vector<dbvalue::Parameter>& values) = 0;
    // Moves to the next row; false at the end. Throws DbError.
    virtual bool next() = 0;
    // Ends the current result; a prepared statement stays prepared.
    virtual void close() = 0;
    // The result's column names, as the engine gives them.
    virtual const std::vector<std::string>& columns() const = 0;
    // A column of the current row; valid until the next call on the cursor.
    virtual dbvalue::Value value(int column) = 0;
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Cursor> cursor() = 0;
    // The file the catalogue is kept in when it is on this machine (SQLite); empty otherwise.
    virtual QString localFile() const = 0;
    // Asked while a statement waits for another program's lock or for the server's answer;
    // false stops the waiting. Set and reset on the thread that uses the connection.
    virtual void setBusyObserver(std::function<bool()> keepWaiting) { (void)keepWaiting; }
    // Whether SQLite runs the statements (embedded, or behind an ODBC driver); otherwise it is
    // SQL Server or another server with its rules for comparing values.
    virtual bool isSqlite() const = 0;
    // Stops the statement being waited for, which then fails. Any thread may call it.
    virtual void cancel() = 0;
};

// Both throw DbError when the connection cannot be opened.
std::unique_ptr<Connection> openOdbc(const QString& source, const QString& user,
                                     const QString& password, const ConnectLimits& limits);
// `path` of the catalogue file, opened read-only; a missing file is an error.
std::unique_ptr<Connection> openSqlite(const QString& path);

}  // namespace dbbackend
