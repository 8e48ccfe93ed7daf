#pragma once

// The window's run asks the database on the thread that paints the window. A call that waits
// for the server (a statement, a block of rows) runs on a thread of its own while the calling
// thread watches it: after a moment it asks `keepWaiting` a few times a second, so the window
// paints, shows the wait and takes the user's stop; the first "no" stops the call (`stop`), and
// the watching goes on until the driver gives the call back. Only src/db includes this.

#include <sql.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace dbbackend::odbc {

class WatchedCalls {
  public:
    explicit WatchedCalls(std::function<bool()> keepWaiting);
    ~WatchedCalls();
    WatchedCalls(const WatchedCalls&) = delete;
    WatchedCalls& operator=(const WatchedCalls&) = delete;

    // Runs `call` on the waiting thread and returns its result, or none when the user stopped
    // it: whatever the driver then returns (a cancelled fetch may look like the end of the
    // rows) is no result. `stop` should make the call return soon; it is called from this
    // thread while the other one waits in the driver.
    std::optional<SQLRETURN> run(const std::function<SQLRETURN()>& call,
                                 const std::function<void()>& stop);

  private:
    enum State { kIdle, kCalled, kReturned, kEnding };

    void serve();
    // Waits briefly (rows come in quick succession) and then sleeps until the state is not
    // `from`; the caller's side wakes it with notify.
    void awaitChangeFrom(State from);

    std::function<bool()> keepWaiting_;
    std::atomic<State> state_{kIdle};
    const std::function<SQLRETURN()>* call_ = nullptr;  // set before kCalled
    SQLRETURN result_ = SQL_SUCCESS;                    // set before kReturned
    std::mutex mutex_;                                  // for the watcher's timed waits
    std::condition_variable returned_;
    std::thread thread_;
};

}  // namespace dbbackend::odbc
