#pragma once

// The connection attempt of the start-up, on a thread of its own, so that the splash window
// keeps painting and counting the seconds and its 取消 button works while a server keeps the
// driver waiting. The opened database is handed to the user-interface thread, which uses it
// from then on (a connection is used by one thread at a time). An attempt that is given up
// goes on until the driver returns and then closes what it opened.

#include <QString>
#include <memory>

#include "app/connectionstore.h"

class Database;

class ConnectionAttempt {
  public:
    explicit ConnectionAttempt(const ConnectionParameters& parameters);
    // Gives the attempt up when it is still under way.
    ~ConnectionAttempt();
    ConnectionAttempt(const ConnectionAttempt&) = delete;
    ConnectionAttempt& operator=(const ConnectionAttempt&) = delete;

    bool finished() const;
    // The opened database once finished(); throws the attempt's DbError when it failed.
    std::unique_ptr<Database> take();

    // Whether an attempt of this process, given up or not, is still waiting for its driver.
    static bool anyUnderWay();

  private:
    struct State;
    std::shared_ptr<State> state_;
};
