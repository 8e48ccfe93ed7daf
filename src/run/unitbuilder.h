#pragma once

// Builds the units of a run's titles a batch at a time. With two builder threads, a second
// thread starts on a batch as soon as it is read, and the run's thread joins in once it has read
// the next one; each takes the batch's next title until none is left, with record building of
// its own (the mapping's lists, its look-ups), so that reading, which alone asks the database,
// and building overlap. With one, the run's thread builds every unit. Either way the units come
// back in the order of the selection, and only the run's thread asks the database, writes and
// talks to the user: the builders answer the code-table look-ups from the tables read before
// the first batch, a value that holds no database.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "marc/codetables.h"
#include "marc/titlereader.h"
#include "run/titleunits.h"

struct BuiltUnit : TitleUnit {
    long long code = 0;
    // What its building threw (a failure of the database); the units after it do not count.
    std::exception_ptr failure;
    TitleCheck check;  // what the check found (a check's units have no bytes)
};

// What a check's builders need besides the options.
struct CheckSettings {
    int latestYear = 0;  // the latest plausible year of publication
};

class UnitBuilder {
  public:
    // Two on a machine with a second core, otherwise one.
    static int threadsOfThisMachine();

    // `threads` is 1 or 2 (more count as 2). With `check`, the units are checked instead of
    // written (TitleUnits::checked).
    UnitBuilder(const ExportOptions& options, std::shared_ptr<const CodeTables> tables, int threads,
                std::optional<CheckSettings> check = std::nullopt);
    // Stops building (the units of a started batch are dropped) and waits for the thread.
    ~UnitBuilder();
    UnitBuilder(const UnitBuilder&) = delete;
    UnitBuilder& operator=(const UnitBuilder&) = delete;

    // What opens and closes the file.
    std::string header() const;
    std::string footer() const;
    // Whether the look-ups met an order rule that is no number.
    bool sawNonNumericOrder() const;

    // Starts building the batch's units (on the second thread when there is one).
    void start(TitleBatch batch);
    // Builds what is left of the started batch, waits for the second thread, and hands out the
    // batch's units in its order.
    std::vector<BuiltUnit> finish();

    // Builds the units of every title `titles` reads, each batch while the next one is read, and
    // hands them to `take` (which returns false to stop) in the order of the selection. Returns
    // false when `take` stopped. A failure to build a unit or to read a batch throws, after the
    // units before it were taken.
    template <typename Take>
    bool buildAll(TitleReader& titles, Take take) {
        std::optional<TitleBatch> batch = titles.nextBatch();
        while (batch) {
            start(std::move(*batch));
            // A failure to read the next batch counts after the titles before it.
            std::exception_ptr readFailure;
            try {
                batch = titles.nextBatch();
            } catch (...) {
                readFailure = std::current_exception();
                batch.reset();
            }
            for (BuiltUnit& unit : finish()) {
                if (unit.failure)
                    std::rethrow_exception(unit.failure);
                if (!take(unit))
                    return false;
            }
            if (readFailure)
                std::rethrow_exception(readFailure);
        }
        return true;
    }

  private:
    // The record building of one thread.
    struct Builder {
        Builder(const ExportOptions& options, std::shared_ptr<const CodeTables> tables)
            : lookups(std::move(tables)), units(options, lookups) {}
        TableLookups lookups;
        TitleUnits units;
    };

    // Builds the batch's next units until none is left (or one failed).
    void buildShare(Builder& builder);
    void work();

    const std::optional<CheckSettings> check_;
    Builder here_;                    // on the run's thread
    std::unique_ptr<Builder> there_;  // on the second thread, when there is one
    TitleBatch batch_;
    std::vector<BuiltUnit> units_;
    std::atomic<std::size_t> next_ = 0;  // the batch's next title to build
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;    // a batch waits for the second thread
    bool workerDone_ = true;  // the second thread built its share of the batch
    bool closing_ = false;
};
