#pragma once

// The only place that knows the database engines: unixODBC for ODBC sources, SQLite's own
// interface for the embedded engine. Statements are SQL Server text built by the callers as GBK
// bytes, sent as they stand or prepared once and run with values bound to their "?"
// parameters; rows are read forward; columns are found by name. A rejected statement throws
// DbError carrying the database's own text.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/localfile.h"
#include "db/connectlimits.h"
#include "db/dberror.h"
#include "db/keyrules.h"
#include "db/row.h"
#include "db/value.h"

class Query;

namespace dbbackend {
class Connection;
}

// Wraps the engine's connection; benchmarks use it to put a simulated network between the
// program and the engine.
using ConnectionWrapper =
    std::function<std::unique_ptr<dbbackend::Connection>(std::unique_ptr<dbbackend::Connection>)>;

class Database {
  public:
    // `source` is "sqlite:PATH" (the embedded engine, opened read-only; a missing file is an
    // error), an ODBC connection string (it contains DRIVER= or SERVER=), or an ODBC
    // data-source name. Throws DbError when the connection cannot be opened, also when the
    // server does not answer within the login timeout ("连接数据库超时：...").
    static std::unique_ptr<Database> open(const QString& source, const QString& user,
                                          const QString& password, const ConnectLimits& limits = {},
                                          const ConnectionWrapper& wrap = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A query on this connection; it must not outlive the Database.
    std::unique_ptr<Query> query();

    // The file the catalogue is kept in when it is on this machine (an SQLite catalogue, also
    // through ODBC); empty for a database server.
    QString catalogueFile() const;
    // Which file that was when the connection was opened, so that it is known under any name
    // it may get later; none for a database server.
    std::optional<localfile::Identity> catalogueIdentity() const;
    // Asked while a statement waits for another program's lock on the catalogue or for the
    // database server's answer (to show the waiting and let the user stop it); false stops the
    // waiting, and the statement fails. Through ODBC the calls then run on a thread of their
    // own while the caller's thread waits and asks.
    void setBusyObserver(std::function<bool()> keepWaiting);
    // Stops the statement being waited for, which then fails with DbError (to stop a run at
    // once). Any thread may call it while another uses the database.
    void cancel();

    // Statements sent since the connection was opened (for --stats and the benchmarks); a
    // statement run again from its prepared form counts again.
    long statementsExecuted() const { return statements_; }

    // How the engine compares a column with a value. On a server other than SQLite the first
    // call asks it whether its collation tells case (one statement). Throws DbError.
    const KeyRules& keyRules();

  private:
    friend class Query;
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    long statements_ = 0;
    std::optional<KeyRules> keyRules_;
};

class Query : public ColumnReader<Query> {
  public:
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Sends the statement (GBK text) and positions before the first row. Throws DbError.
    void open(std::string_view sql);
    // The lines joined by line breaks, as one statement.
    void open(const std::vector<std::string>& lines);

    // Compiles a statement whose values are "?" parameters, to be run by execute() as often as
    // needed. Throws DbError.
    void prepare(std::string_view sql);
    void prepare(const std::vector<std::string>& lines);
    // The value of parameter `position` (from 0) for the next execute(); it stays bound until
    // it is bound again or another statement is prepared.
    void bind(std::size_t position, long long value);
    void bind(std::size_t position, std::string_view text);  // GBK
    // Runs the prepared statement with the values bound and positions before the first row.
    // Every parameter needs a value. Throws DbError.
    void execute();

    // Moves to the next row; false at the end of the rows.
    bool next();
    void close();

    // The current row as a value of its own, to keep after the query has moved on.
    Row row();

    bool hasColumn(std::string_view name) const;
    // A column of the current row by name (any case), read through ColumnReader (text,
    // integer, number, dateTime, date, isNull); valid until the query moves on. Before the
    // first row and after the last every column is NULL. A column that does not exist throws
    // DbError.
    dbvalue::Value value(std::string_view name) const;

  private:
    friend class Database;
    struct Impl;
    explicit Query(Database& db);
    void started();
    Database& db_;
    std::unique_ptr<Impl> impl_;
};

// Joins statement lines with line breaks.
std::string joinLines(const std::vector<std::string>& lines);
