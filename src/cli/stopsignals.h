#pragma once

// The batch command's answer to Ctrl-C (SIGINT), SIGTERM and SIGHUP. While nothing is written
// yet (connecting, the window's loads, the selection) a signal ends the command at once; while
// a run reads and writes, it asks the run to stop after the title in hand and stops the
// statement the run waits for, so that a silent server cannot hold it. A second signal ends the
// command at once whatever it does.

#include <thread>

class Database;

namespace stopsignals {

// Installs the handlers (SIGPIPE is ignored by prepareProcessForRuns, as in the window).
void install();
// The signal that asked the command to stop, or 0.
int received();
// 128 and the signal's number, as shells report it (SIGINT's when none came).
int exitCode();

// While one lives, a signal ends the command at once with exitCode(): nothing is written yet.
class ExitAtOnce {
  public:
    ExitAtOnce();
    ~ExitAtOnce();
    ExitAtOnce(const ExitAtOnce&) = delete;
    ExitAtOnce& operator=(const ExitAtOnce&) = delete;
};

// While one lives, a signal also stops the statement a database server keeps `db` waiting for
// (from a thread of its own: a signal handler may do next to nothing).
class CancelOnSignal {
  public:
    explicit CancelOnSignal(Database& db);
    ~CancelOnSignal();
    CancelOnSignal(const CancelOnSignal&) = delete;
    CancelOnSignal& operator=(const CancelOnSignal&) = delete;

  private:
    int wake_[2] = {-1, -1};  // the handler writes to [1]; the watcher reads [0]
    std::thread watcher_;
};

}  // namespace stopsignals
