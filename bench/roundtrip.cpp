#include "roundtrip.h"

#include "db/backend.h"

namespace {

// About what a value takes on the wire: its bytes and a length, or a number.
std::size_t wireSize(const dbvalue::Value& value) {
    switch (value.type) {
        case dbvalue::Value::Type::Null:
            return 1;
        case dbvalue::Value::Type::Text:
        case dbvalue::Value::Type::Bytes:
            return value.bytes.size() + 2;
        default:
            return 8;
    }
}

class DelayedCursor : public dbbackend::Cursor {
  public:
    DelayedCursor(std::unique_ptr<dbbackend::Cursor> cursor, std::chrono::microseconds wait,
                  std::size_t bytesPerFetch)
        : cursor_(std::move(cursor)), wait_(wait), bytesPerFetch_(bytesPerFetch) {}

    void open(std::string_view sql) override {
        roundTrip();
        cursor_->open(sql);
    }
    void prepare(std::string_view sql) override {
        roundTrip();
        cursor_->prepare(sql);
    }
    void execute(const std::vector<dbvalue::Parameter>& values) override {
        roundTrip();
        cursor_->execute(values);
    }
    bool next() override {
        // The rows that came with the answer to the statement are used up: fetch more.
        if (bytes_ >= bytesPerFetch_) {
            bytes_ = 0;
            wait();
        }
        return cursor_->next();
    }
    void close() override { cursor_->close(); }
    const std::vector<std::string>& columns() const override { return cursor_->columns(); }
    dbvalue::Value value(int column) override {
        dbvalue::Value value = cursor_->value(column);
        bytes_ += wireSize(value);
        return value;
    }

  private:
    void roundTrip() {
        bytes_ = 0;
        wait();
    }
    // On the clock, not asleep: waking up costs a tenth of a millisecond or more, and far more
    // on a busy machine, which would measure the scheduler instead of the round trip.
    void wait() const {
        const auto until = std::chrono::steady_clock::now() + wait_;
        while (std::chrono::steady_clock::now() < until) {
        }
    }

    std::unique_ptr<dbbackend::Cursor> cursor_;
    std::chrono::microseconds wait_;
    std::size_t bytesPerFetch_;
    std::size_t bytes_ = 0;  // row data fetched since the last wait
};

class DelayedConnection : public dbbackend::Connection {
  public:
    DelayedConnection(std::unique_ptr<dbbackend::Connection> connection,
                      std::chrono::microseconds wait, std::size_t bytesPerFetch)
        : connection_(std::move(connection)), wait_(wait), bytesPerFetch_(bytesPerFetch) {}

    std::unique_ptr<dbbackend::Cursor> cursor() override {
        return std::make_unique<DelayedCursor>(connection_->cursor(), wait_, bytesPerFetch_);
    }
    bool isSqlite() const override { return connection_->isSqlite(); }
    void cancel() override { connection_->cancel(); }
    QString localFile() const override { return connection_->localFile(); }
    void setBusyObserver(std::function<bool()> keepWaiting) override {
        connection_->setBusyObserver(std::move(keepWaiting));
    }

  private:
    std::unique_ptr<dbbackend::Connection> connection_;
    std::chrono::microseconds wait_;
    std::size_t bytesPerFetch_;
};

}  // namespace

ConnectionWrapper simulatedRoundTrip(std::chrono::microseconds wait, std::size_t bytesPerFetch) {
    return [wait, bytesPerFetch](std::unique_ptr<dbbackend::Connection> connection) {
        return std::make_unique<DelayedConnection>(std::move(connection), wait, bytesPerFetch);
    };
}
