#include "cli/stopsignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "db/database.h"

namespace stopsignals {
namespace {

// Written by the signal handler and read by the run's thread (and the watcher's): only a
// lock-free atomic is safe for both.
std::atomic<int> stopSignal{0};
std::atomic<bool> exitAtOnce{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// The watcher's end to write to, or -1; a signal handler may only write a byte to it.
std::atomic<int> wakeFd{-1};

constexpr char kStoppedAtOnce[] = "已中断，没有写入任何文件。\n";

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
    if (exitAtOnce) {
        // Only what a signal handler may call: write and _exit.
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kStoppedAtOnce, sizeof kStoppedAtOnce - 1);
        ::_exit(128 + signal);
    }
    if (const int fd = wakeFd.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    // A second one ends the program at once.
    std::signal(signal, SIG_DFL);
}

}  // namespace

void install() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onStopSignal);
}

int received() {
    return stopSignal;
}

int exitCode() {
    const int signal = stopSignal;
    return 128 + (signal ? signal : SIGINT);
}

ExitAtOnce::ExitAtOnce() {
    exitAtOnce = true;
    if (stopSignal)  // came before: nothing is written yet either
        ::_exit(exitCode());
}

ExitAtOnce::~ExitAtOnce() {
    exitAtOnce = false;
}

CancelOnSignal::CancelOnSignal(Database& db) {
    // A catalogue on this machine keeps no statement waiting (the run itself stops a wait for
    // another program's lock): the run stops after the title in hand, as ever.
    if (!db.catalogueFile().isEmpty() || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    wakeFd = wake_[1];
    watcher_ = std::thread([&db, fd = wake_[0]] {
        char byte = 0;
        // A byte: a signal came; the end of the pipe: the run is over.
        while (::read(fd, &byte, 1) == 1)
            db.cancel();
    });
    if (stopSignal)
        db.cancel();
}

CancelOnSignal::~CancelOnSignal() {
    if (wake_[1] < 0)
        return;
    wakeFd = -1;
    ::close(wake_[1]);
    watcher_.join();
    ::close(wake_[0]);
}

}  // namespace stopsignals
