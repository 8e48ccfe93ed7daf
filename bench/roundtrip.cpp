#include "roundtrip.h"

#include <thread>

#include "db/backend.h"

namespace {

class DelayedCursor : public dbbackend::Cursor {
  public:
    DelayedCursor(std::unique_ptr<dbbackend::Cursor> cursor, std::chrono::microseconds wait,
                  std::size_t rowsPerFetch)
        : cursor_(std::move(cursor)), wait_(wait), rowsPerFetch_(rowsPerFetch) {}

    void open(std::string_view sql) override {
        roundTrip();
        cursor_->open(sql);
    }
    void prepare(std::string_view sql) override {
        wait();
        cursor_->prepare(sql);
    }
    void execute(const std::vector<dbvalue::Parameter>& values) override {
        roundTrip();
        cursor_->execute(values);
    }
    bool next() override {
        // The first rows come with the answer to the statement; each further batch is fetched.
        if (rows_ > 0 && rows_ % rowsPerFetch_ == 0)
            wait();
        const bool onRow = cursor_->next();
        if (onRow)
            ++rows_;
        return onRow;
    }
    void close() override { cursor_->close(); }
    const std::vector<std::string>& columns() const override { return cursor_->columns(); }
    dbvalue::Value value(int column) override { return cursor_->value(column); }

  private:
    void roundTrip() {
        rows_ = 0;
        wait();
    }
    void wait() const { std::this_thread::sleep_for(wait_); }

    std::unique_ptr<dbbackend::Cursor> cursor_;
    std::chrono::microseconds wait_;
    std::size_t rowsPerFetch_;
    std::size_t rows_ = 0;
};

class DelayedConnection : public dbbackend::Connection {
  public:
    DelayedConnection(std::unique_ptr<dbbackend::Connection> connection,
                      std::chrono::microseconds wait, std::size_t rowsPerFetch)
        : connection_(std::move(connection)), wait_(wait), rowsPerFetch_(rowsPerFetch) {}

    std::unique_ptr<dbbackend::Cursor> cursor() override {
        return std::make_unique<DelayedCursor>(connection_->cursor(), wait_, rowsPerFetch_);
    }
    bool isSqlite() const override { return connection_->isSqlite(); }
    QString localFile() const override { return connection_->localFile(); }
    void setBusyObserver(std::function<bool()> keepWaiting) override {
        connection_->setBusyObserver(std::move(keepWaiting));
    }

  private:
    std::unique_ptr<dbbackend::Connection> connection_;
    std::chrono::microseconds wait_;
    std::size_t rowsPerFetch_;
};

}  // namespace

ConnectionWrapper simulatedRoundTrip(std::chrono::microseconds wait, std::size_t rowsPerFetch) {
    return [wait, rowsPerFetch](std::unique_ptr<dbbackend::Connection> connection) {
        return std::make_unique<DelayedConnection>(std::move(connection), wait,
                                                   rowsPerFetch ? rowsPerFetch : 1);
    };
}
