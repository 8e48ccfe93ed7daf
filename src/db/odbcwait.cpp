#include "db/odbcwait.h"

#include <chrono>

namespace dbbackend::odbc {
namespace {

using Clock = std::chrono::steady_clock;

// A call that returns within this time is not watched: a statement or a block of rows from a
// server that answers.
constexpr auto kUnwatched = std::chrono::milliseconds(300);
// How often a call that waits longer asks whether to go on.
constexpr auto kAskEvery = std::chrono::milliseconds(100);
// Both threads look for each other's next step this long before they sleep: the rows of a
// result come call after call, and a thread that sleeps is woken in tens of microseconds.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until `done` or kSpin has passed; whether `done`.
template <typename Done>
bool spinUntil(Done done) {
    const Clock::time_point end = Clock::now() + kSpin;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
    }
    return true;
}

}  // namespace

WatchedCalls::WatchedCalls(std::function<bool()> keepWaiting)
    : keepWaiting_(std::move(keepWaiting)), thread_([this] { serve(); }) {}

WatchedCalls::~WatchedCalls() {
    state_.store(kEnding);
    state_.notify_one();
    thread_.join();
}

void WatchedCalls::awaitChangeFrom(State from) {
    if (spinUntil([&] { return state_.load() != from; }))
        return;
    while (state_.load() == from)
        state_.wait(from);
}

void WatchedCalls::serve() {
    for (;;) {
        awaitChangeFrom(kIdle);
        if (state_.load() == kEnding)
            return;
        result_ = (*call_)();
        {
            // Under the lock, so that the watcher's timed wait cannot miss the change.
            const std::lock_guard lock(mutex_);
            state_.store(kReturned);
        }
        returned_.notify_one();
        awaitChangeFrom(kReturned);
        if (state_.load() == kEnding)
            return;
    }
}

std::optional<SQLRETURN> WatchedCalls::run(const std::function<SQLRETURN()>& call,
                                           const std::function<void()>& stop) {
    call_ = &call;
    state_.store(kCalled);
    state_.notify_one();
    const auto returned = [this] { return state_.load() == kReturned; };
    bool stopped = false;
    if (!spinUntil(returned)) {
        const Clock::time_point start = Clock::now();
        std::unique_lock lock(mutex_);
        while (!returned_.wait_for(lock, kAskEvery, returned)) {
            if (Clock::now() - start < kUnwatched)
                continue;
            lock.unlock();
            // The window goes on painting while the stopped call comes back.
            if (!keepWaiting_() && !stopped) {
                stopped = true;
                stop();
            }
            lock.lock();
        }
    }
    const SQLRETURN result = result_;
    state_.store(kIdle);
    state_.notify_one();
    if (stopped)
        return std::nullopt;
    return result;
}

}  // namespace dbbackend::odbc
