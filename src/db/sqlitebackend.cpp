// The embedded engine through SQLite's own interface: a statement is compiled once and run with
// its values bound, values are read as SQLite keeps them (UTF-8 text straight to GBK).

#include "db/backend.h"
#include "db/dberror.h"
#include "db/sqlitecompat.h"
#include "db/sqlitestatement.h"

#include "common/gbk.h"
#include "common/localfile.h"

#include <sqlite3.h>

namespace dbbackend {
namespace {

// How long a statement waits for a writer's lock before it gives up with "database is locked",
// and how often the waiting is shown.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyStepMs = 100;

class SqliteConnection : public Connection {
  public:
    ~SqliteConnection() override {
        // Statements still held by a cursor are finalised with it; the handle goes with the last.
        sqlite3_close_v2(db_);
    }

    void open(const QString& path) {
        if (path.isEmpty())
            throw DbError("unable to open database file");
        // Read-only also keeps a missing file from being created as a new empty database. A
        // connection is used by one thread at a time: SQLite need not lock it for every value.
        // The name goes to the file system as the bytes the user gave.
        const int opened = sqlite3_open_v2(localfile::encodeName(path).constData(), &db_,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (opened != SQLITE_OK) {
            const std::string cause = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
            const bool exists = localfile::identityOf(localfile::encodeName(path)).has_value();
            throw DbError("无法打开数据库文件 " + path.toStdString() +
                          (exists ? "：" : "（文件不存在）：") + cause);
        }
        // The file SQLite opened, also when the name was a URI ("file:lib.db?mode=ro").
        const char* file = sqlite3_db_filename(db_, "main");
        path_ = localfile::decodeName(QByteArrayView(file ? file : ""));
        sqlite3_busy_handler(db_, &SqliteConnection::onBusy, this);
        if (!sqlitecompat::registerLen(db_))
            throw DbError("cannot register len() on the SQLite connection");
        // Creating the views also reads the schema, so a file that is no database fails here
        // rather than at the first statement.
        for (const QString& statement : sqlitecompat::catalogueViewStatements()) {
            if (sqlite3_exec(db_, statement.toUtf8().constData(), nullptr, nullptr, nullptr) !=
                SQLITE_OK)
                throw DbError(sqlite3_errmsg(db_));
        }
    }

    std::unique_ptr<Cursor> cursor() override;
    QString localFile() const override { return path_; }
    void setBusyObserver(std::function<bool()> keepWaiting) override {
        keepWaiting_ = std::move(keepWaiting);
    }
    bool isSqlite() const override { return true; }
    void cancel() override { sqlite3_interrupt(db_); }

    sqlite3* handle() const { return db_; }

  private:
    static int onBusy(void* self, int attempts) {
        const auto& keepWaiting = static_cast<SqliteConnection*>(self)->keepWaiting_;
        if (attempts * kBusyStepMs >= kBusyTimeoutMs || (keepWaiting && !keepWaiting()))
            return 0;
        sqlite3_sleep(kBusyStepMs);
        return 1;
    }

    sqlite3* db_ = nullptr;
    QString path_;
    std::function<bool()> keepWaiting_;
};

class SqliteCursor : public Cursor {
  public:
    explicit SqliteCursor(SqliteConnection& connection) : connection_(connection) {}
    ~SqliteCursor() override { close(); }

    void open(std::string_view sql) override {
        prepare(sql);
        execute({});
    }

    void prepare(std::string_view sql) override {
        close();
        statement_.reset();
        const QString text = sqlitecompat::rewrite(gbk::toUnicode(sql), false);
        statement_ =
            std::make_unique<PreparedStatement>(connection_.handle(), text.toUtf8().toStdString());
    }

    void execute(const std::vector<dbvalue::Parameter>& values) override {
        close();
        if (!statement_)
            throw DbError("No statement prepared");
        statement_->bind(values);
        running_ = true;
        // The first step, so that a statement SQLite refuses to run fails here, not at next().
        pending_ = step();
        columns_ = &statement_->columns();
    }

    bool next() override {
        if (!running_ || finished_)
            return false;
        if (pending_) {
            pending_ = false;
            return true;
        }
        return step();
    }

    void close() override {
        if (running_)
            statement_->reset();
        running_ = false;
        columns_ = &kNoColumns;
        pending_ = false;
        finished_ = false;
    }

    const std::vector<std::string>& columns() const override { return *columns_; }

    dbvalue::Value value(int column) override {
        using Type = dbvalue::Value::Type;
        // One look-up of the column, then its value read directly: the connection has no mutex
        // (SQLITE_OPEN_NOMUTEX), so the column's value may be read as it stands.
        sqlite3_value* stored = sqlite3_column_value(statement_->handle(), column);
        dbvalue::Value value;
        switch (sqlite3_value_type(stored)) {
            case SQLITE_INTEGER:
                value.type = Type::Integer;
                value.integer = sqlite3_value_int64(stored);
                break;
            case SQLITE_FLOAT:
                value.type = Type::Real;
                value.real = sqlite3_value_double(stored);
                break;
            case SQLITE_TEXT: {
                value.type = Type::Text;
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
                value.bytes =
                    std::string_view(text ? text : "", size_t(sqlite3_value_bytes(stored)));
                break;
            }
            case SQLITE_BLOB: {
                value.type = Type::Bytes;
                const auto* blob = static_cast<const char*>(sqlite3_value_blob(stored));
                value.bytes =
                    std::string_view(blob ? blob : "", size_t(sqlite3_value_bytes(stored)));
                break;
            }
            default:
                break;
        }
        return value;
    }

  private:
    // One step; true on a row. Throws DbError with SQLite's text.
    bool step() {
        const int result = sqlite3_step(statement_->handle());
        if (result == SQLITE_ROW)
            return true;
        finished_ = true;
        if (result == SQLITE_DONE) {
            // Ends the read transaction now rather than when the cursor is used again.
            sqlite3_reset(statement_->handle());
            return false;
        }
        const std::string message = sqlite3_errmsg(connection_.handle());
        close();
        throw DbError(message);
    }

    static inline const std::vector<std::string> kNoColumns;
    SqliteConnection& connection_;
    std::unique_ptr<PreparedStatement> statement_;
    const std::vector<std::string>* columns_ = &kNoColumns;
    bool running_ = false;   // executed and not closed since
    bool pending_ = false;   // the first row was read by execute()
    bool finished_ = false;  // no more rows
};

std::unique_ptr<Cursor> SqliteConnection::cursor() {
    return std::make_unique<SqliteCursor>(*this);
}

}  // namespace

std::unique_ptr<Connection> openSqlite(const QString& path) {
    auto connection = std::make_unique<SqliteConnection>();
    connection->open(path);
    return connection;
}

}  // namespace dbbackend
