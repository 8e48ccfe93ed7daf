/*
 * Shares each batch's titles between the calling thread and an optional worker thread. Both take
 * indices from the atomic next_ with fetch_add and write into their own slot of units_, so the
 * results keep the selection's order without a lock. start() resets the batch and wakes the
 * worker. finish() builds on the calling thread and then waits for workerDone_. A failure, or the
 * destructor, pushes next_ past any batch so both builders stop.
 */
#include "run/unitbuilder.h"

#include <limits>
#include <utility>

namespace {

// Claimed by no title: building stops.
constexpr std::size_t kNoneLeft = std::numeric_limits<std::size_t>::max() / 2;

}  // namespace

int UnitBuilder::threadsOfThisMachine() {
    // On a single core a second thread would only take turns with the first.
    return std::thread::hardware_concurrency() < 2 ? 1 : 2;
}

UnitBuilder::UnitBuilder(const ExportOptions& options, std::shared_ptr<const CodeTables> tables,
                         int threads, std::optional<CheckSettings> check)
    : check_(check), here_(options, tables) {
    // With fewer than two threads there is no worker, and here_ builds every unit on the calling
    // thread.
    if (threads < 2)
        return;
    there_ = std::make_unique<Builder>(options, std::move(tables));
    // The thread is started only after there_ exists, because work() builds through *there_.
    thread_ = std::thread([this] { work(); });
}

UnitBuilder::~UnitBuilder() {
    if (!thread_.joinable())
        return;
    // next_ is set first so that a worker in the middle of a batch stops after its current title.
    next_ = kNoneLeft;
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::string UnitBuilder::header() const {
    return here_.units.header();
}

std::string UnitBuilder::footer() const {
    return here_.units.footer();
}

bool UnitBuilder::sawNonNumericOrder() const {
    return here_.lookups.sawNonNumericOrder() || (there_ && there_->lookups.sawNonNumericOrder());
}

void UnitBuilder::start(TitleBatch batch) {
    batch_ = std::move(batch);
    // Every slot is reset, so no failure or check from the previous batch carries over.
    units_.assign(batch_.size(), BuiltUnit());
    next_ = 0;
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        started_ = true;
        // workerDone_ is cleared before the wake-up so that finish() waits for this batch's share.
        workerDone_ = false;
    }
    changed_.notify_all();
}

std::vector<BuiltUnit> UnitBuilder::finish() {
    buildShare(here_);
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return workerDone_; });
    }
    return std::move(units_);
}

void UnitBuilder::buildShare(Builder& builder) {
    for (;;) {
        // Each index goes to exactly one builder. Because kNoneLeft is max/2, the extra fetch_add
        // calls made after a stop stay far below the point where the counter would wrap.
        const std::size_t i = next_.fetch_add(1);
        if (i >= batch_.size())
            return;
        BuiltUnit& unit = units_[i];
        try {
            const SelectedTitle title = batch_.at(i);
            unit.code = title.code;
            // Only the TitleUnit part is assigned, which keeps code and the check that checked()
            // wrote into unit.check.
            static_cast<TitleUnit&>(unit) =
                check_ ? builder.units.checked(title, check_->latestYear, unit.check)
                       : builder.units.unit(title);
        } catch (...) {
            unit.failure = std::current_exception();
            // Every builder sees an index beyond the batch and returns.
            next_ = kNoneLeft;  // the run stops at this unit
            return;
        }
    }
}

void UnitBuilder::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate guards against spurious wake-ups. Clearing started_ ensures that one
        // start() is built only once.
        changed_.wait(lock, [this] { return closing_ || started_; });
        if (closing_)
            return;
        started_ = false;
        // The lock is released while building so that start(), finish() and the destructor are not
        // blocked.
        lock.unlock();
        buildShare(*there_);
        lock.lock();
        workerDone_ = true;
        changed_.notify_all();
    }
}
