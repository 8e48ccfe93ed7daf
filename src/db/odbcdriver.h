#pragma once

// What the ODBC connection and its cursors share: the process's one environment handle, the
// driver's diagnostics as one text, and the statement handle a cancel reaches from another
// thread. Only src/db includes this.

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/odbcwait.h"

namespace dbbackend::odbc {

// The process's environment handle (ODBC 3), made at the first call.
SQLHENV environment();

struct Diagnostics {
    std::string text;       // the driver's messages, one per line, as the driver wrote them
    bool timedOut = false;  // SQLSTATE HYT00 or HYT01: a login or statement timeout expired
};
Diagnostics diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Limits and names a cursor needs from its connection.
struct Session {
    bool sqlite = false;       // SQLite behind the driver: declared column sizes are no limit
    int statementTimeout = 0;  // seconds a statement may wait for the server, 0 for none
    std::string server;        // the server or data source, for the timeout message

    // The statement being waited for, so that cancel() on another thread can stop it.
    void waiting(SQLHSTMT statement);
    void done();
    // Stops the statement being waited for and every later one. Any thread.
    void cancel();
    bool cancelled() const;

    // From now on the calls that wait for the server are watched (WatchedCalls), asking
    // `keepWaiting`; none stops the watching.
    void watch(std::function<bool()> keepWaiting);
    // Makes a call that waits for the server: watched, or on this thread. None when the
    // watching stopped it.
    std::optional<SQLRETURN> wait(const std::function<SQLRETURN()>& call);

  private:
    // Stops the statement being waited for; later ones run.
    void stopWaiting();

    mutable std::mutex mutex_;
    SQLHSTMT waiting_ = SQL_NULL_HSTMT;
    bool cancelled_ = false;
    std::unique_ptr<WatchedCalls> watched_;
};

// The DbError of a failed call on `handle`: the driver's text, or the timeout message.
[[noreturn]] void fail(const Session& session, SQLSMALLINT handleType, SQLHANDLE handle);

// "连接数据库超时：..." for a server that did not answer within `seconds`.
std::string timeoutMessage(const std::string& server, int seconds, bool login);

}  // namespace dbbackend::odbc
