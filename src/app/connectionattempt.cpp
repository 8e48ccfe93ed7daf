/*
 * Runs Database::open on a detached thread while the owner polls finished() and then calls take().
 * The owner and the thread share one State under its mutex: the thread stores the opened database
 * or the error text and sets finished, and take() moves the database out or throws the text as
 * DbError. The thread holds its own reference to State, so an attempt destroyed early leaves the
 * thread to finish and free what it opened, still counted by anyUnderWay() until then.
 */
#include "app/connectionattempt.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "db/database.h"

namespace {

std::atomic<int> underWay{0};

}  // namespace

struct ConnectionAttempt::State {
    std::mutex mutex;
    bool finished = false;
    std::unique_ptr<Database> db;
    std::string failure;
};

ConnectionAttempt::ConnectionAttempt(const ConnectionParameters& parameters)
    : state_(std::make_shared<State>()) {
    ++underWay;
    std::thread([state = state_, parameters]() mutable {
        std::unique_ptr<Database> db;
        std::string failure;
        try {
            db = Database::open(parameters.odbcName, parameters.user, parameters.password);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        {
            const std::lock_guard lock(state->mutex);
            state->finished = true;
            state->db = std::move(db);
            state->failure = std::move(failure);
        }
        // A given-up attempt's database goes with the last owner of the state: here.
        state.reset();
        --underWay;
    }).detach();
}

ConnectionAttempt::~ConnectionAttempt() = default;

bool ConnectionAttempt::finished() const {
    const std::lock_guard lock(state_->mutex);
    return state_->finished;
}

std::unique_ptr<Database> ConnectionAttempt::take() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->db)
        throw DbError(state_->failure);
    return std::move(state_->db);
}

bool ConnectionAttempt::anyUnderWay() {
    return underWay > 0;
}
