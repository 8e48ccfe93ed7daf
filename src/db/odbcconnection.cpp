// ODBC sources through unixODBC's own interface: SQL Server through FreeTDS (or any other data
// source) gets the statements untouched; SQLite behind its ODBC driver gets the compatibility
// rewrite, with len() rewritten since it cannot be registered there. Connections are opened
// read-only where the driver allows, with a login timeout, and ask for text in UTF-8.

#include "db/backend.h"
#include "db/dberror.h"
#include "db/odbccursor.h"
#include "db/odbcdriver.h"
#include "db/odbcsource.h"
#include "db/sqlitecompat.h"

namespace dbbackend {
namespace odbc {

// One ODBC 3 environment is shared by every connection and allocated on first use; the static
// initializer runs once even with concurrent callers. A failed allocation leaves SQL_NULL_HENV,
// which open() then passes on.
SQLHENV environment() {
    static const SQLHENV handle = [] {
        SQLHENV made = SQL_NULL_HENV;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &made)))
            SQLSetEnvAttr(made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                          0);
        return made;
    }();
    return handle;
}

// Reads records until SQLGetDiagRec stops succeeding. Any SQLSTATE HYT00 or HYT01 marks a timeout,
// and messages join with newlines. A message already contained in the text is skipped, so a driver
// repeating itself yields one line.
Diagnostics diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    Diagnostics found;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, message,
                                         sizeof message, &length)))
            break;
        const std::string code(reinterpret_cast<const char*>(state));
        found.timedOut = found.timedOut || code == "HYT00" || code == "HYT01";
        const std::string text(reinterpret_cast<const char*>(message));
        if (!text.empty() && found.text.find(text) == std::string::npos)
            found.text += (found.text.empty() ? "" : "\n") + text;
    }
    if (found.text.empty())
        found.text = "The ODBC driver reported a failure without a message";
    return found;
}

// `login` picks the wording: no answer to the login, or no data from a running statement. Both
// name the server and the seconds.
std::string timeoutMessage(const std::string& server, int seconds, bool login) {
    const std::string waited = std::to_string(seconds) + " 秒";
    return "连接数据库超时：" + server +
           (login ? "，等了 " + waited + "没有应答。"
                  : "，已有 " + waited + "没有送来数据，读取已停止。");
}

// Always throws. The timeout wording is added only when a statement timeout is set, which
// prepareSqlite turns off for SQLite.
void fail(const Session& session, SQLSMALLINT handleType, SQLHANDLE handle) {
    const Diagnostics found = diagnostics(handleType, handle);
    if (found.timedOut && session.statementTimeout > 0)
        throw DbError(timeoutMessage(session.server, session.statementTimeout, false) + "\n" +
                      found.text);
    throw DbError(found.text);
}

// waiting() and done() bracket each call that waits on the server, so cancel() on another thread
// knows which statement to interrupt. All of them share one mutex.
void Session::waiting(SQLHSTMT statement) {
    const std::lock_guard lock(mutex_);
    waiting_ = statement;
}

void Session::done() {
    const std::lock_guard lock(mutex_);
    waiting_ = SQL_NULL_HSTMT;
}

// The flag stays set, so later waits refuse to start; the statement now waiting, if any, is
// interrupted.
void Session::cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (waiting_ != SQL_NULL_HSTMT)
        SQLCancel(waiting_);
}

bool Session::cancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

// Interrupts the current wait without marking the session cancelled, so later statements still
// run.
void Session::stopWaiting() {
    const std::lock_guard lock(mutex_);
    if (waiting_ != SQL_NULL_HSTMT)
        SQLCancel(waiting_);
}

// Replaces any earlier observer; an empty function removes watching, so wait() makes the call
// directly.
void Session::watch(std::function<bool()> keepWaiting) {
    watched_.reset();
    if (keepWaiting)
        watched_ = std::make_unique<WatchedCalls>(std::move(keepWaiting));
}

// With an observer, WatchedCalls runs the call and may stop it through stopWaiting(); the cursor
// treats an empty result as cancelled.
std::optional<SQLRETURN> Session::wait(const std::function<SQLRETURN()>& call) {
    return watched_ ? watched_->run(call, [this] { stopWaiting(); }) : call();
}

namespace {

// Cursors it makes keep its handle and a reference to its Session, so they are used only while it
// lives.
class OdbcConnection : public Connection {
  public:
    // Disconnects only after a successful connect, then frees an allocated handle; open() may
    // throw at either stage.
    ~OdbcConnection() override {
        if (connected_)
            SQLDisconnect(handle_);
        if (handle_ != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, handle_);
    }

    void open(const QString& source, const QString& user, const QString& password,
              const ConnectLimits& limits) {
        session_.server = serverDescription(source).toStdString();
        session_.statementTimeout = limits.statementSeconds;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &handle_)))
            throw DbError("Cannot allocate an ODBC connection");
        // Set before SQLDriverConnect so they apply to the login. Results are ignored, so a driver
        // refusing either attribute still connects; the access mode is set again once connected.
        SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(limits.loginSeconds)), 0);
        // Only reading: drivers that know it refuse writes (the server's rights still rule).
        SQLSetConnectAttr(handle_, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_MODE_READ_ONLY)), 0);
        const QByteArray text = connectionString(source, user, password).toUtf8();
        const SQLRETURN connected = SQLDriverConnect(
            handle_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())),
            SQLSMALLINT(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        // A failed connect that timed out reports the login timeout, not the statement timeout.
        if (!SQL_SUCCEEDED(connected)) {
            const Diagnostics found = diagnostics(SQL_HANDLE_DBC, handle_);
            if (found.timedOut)
                throw DbError(timeoutMessage(session_.server, limits.loginSeconds, true) + "\n" +
                              found.text);
            throw DbError(found.text);
        }
        connected_ = true;
        SQLSetConnectAttr(handle_, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_MODE_READ_ONLY)), 0);
        // The driver's DBMS name decides the SQLite handling; a name that cannot be read counts as
        // not SQLite.
        session_.sqlite = dbmsName().starts_with("SQLite");
        if (session_.sqlite)
            prepareSqlite();
    }

    std::unique_ptr<Cursor> cursor() override {
        return std::make_unique<odbc::OdbcCursor>(handle_, session_);
    }
    QString localFile() const override { return file_; }
    void setBusyObserver(std::function<bool()> keepWaiting) override {
        session_.watch(std::move(keepWaiting));
    }
    bool isSqlite() const override { return session_.sqlite; }
    void cancel() override { session_.cancel(); }

  private:
    std::string dbmsName() const {
        SQLCHAR name[128] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(handle_, SQL_DBMS_NAME, name, sizeof name, &length)))
            return {};
        return reinterpret_cast<const char*>(name);
    }

    void prepareSqlite() {
        // SQLite waits for a writer's lock itself; nothing waits on a network.
        session_.statementTimeout = 0;
        // Creating the views also reads the schema, so a file that is no database fails here
        // rather than at the first statement.
        odbc::OdbcCursor views(handle_, session_);
        // Each statement reuses one cursor, whose open() closes the previous result first; any
        // failure throws DbError out of open().
        for (const QString& statement : sqlitecompat::catalogueViewStatements())
            views.open(statement.toUtf8().toStdString());
        // No row leaves file_ empty.
        views.open("select file from pragma_database_list where name='main'");
        if (views.next()) {
            const dbvalue::Value file = views.value(0);  // UTF-8
            file_ = QString::fromUtf8(file.bytes.data(), qsizetype(file.bytes.size()));
        }
        views.close();
    }

    SQLHDBC handle_ = SQL_NULL_HDBC;
    bool connected_ = false;
    Session session_;
    QString file_;  // the catalogue file of an SQLite data source
};

}  // namespace
}  // namespace odbc

// If open() throws, the unique_ptr frees the half-built connection through its destructor.
std::unique_ptr<Connection> openOdbc(const QString& source, const QString& user,
                                     const QString& password, const ConnectLimits& limits) {
    auto connection = std::make_unique<odbc::OdbcConnection>();
    connection->open(source, user, password, limits);
    return connection;
}

}  // namespace dbbackend
