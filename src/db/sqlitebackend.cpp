// The embedded engine through SQLite's own interface: statements prepared once per shape and run
// with their values bound, values read as SQLite keeps them (UTF-8 text straight to GBK).

#include "db/autoparam.h"
#include "db/backend.h"
#include "db/dberror.h"
#include "db/sqlitecompat.h"
#include "db/statementcache.h"

#include "common/gbk.h"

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
        cache_.clear();
        // Statements still held by a cursor are finalised with it; the handle goes with the last.
        sqlite3_close_v2(db_);
    }

    void open(const QString& path) {
        if (path.isEmpty())
            throw DbError("unable to open database file");
        // Read-only also keeps a missing file from being created as a new empty database.
        path_ = path;
        const int opened =
            sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (opened != SQLITE_OK)
            throw DbError(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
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

    sqlite3* handle() const { return db_; }

    // A statement for the text that no other cursor is running: the cached one, or a new one
    // (cached when the text has none yet).
    std::shared_ptr<PreparedStatement> acquire(const std::string& sql) {
        std::shared_ptr<PreparedStatement> statement = cache_.find(sql);
        if (!statement || statement->inUse) {
            statement = std::make_shared<PreparedStatement>(db_, sql);
            cache_.insert(sql, statement);
        }
        statement->inUse = true;
        return statement;
    }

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
    StatementCache cache_;
};

class SqliteCursor : public Cursor {
  public:
    explicit SqliteCursor(SqliteConnection& connection) : connection_(connection) {}
    ~SqliteCursor() override { close(); }

    void open(std::string_view sql) override {
        close();
        const QString text = sqlitecompat::rewrite(gbk::toUnicode(sql), false);
        const sqlitecompat::Parameterised shape = sqlitecompat::parameterise(text);
        if (shape.literals.empty()) {
            statement_ = connection_.acquire(shape.sql);
        } else {
            statement_ = acquireBound(shape);
            if (!statement_) {
                // SQLite does not take a parameter where our scan put one: send the text as it is.
                statement_ = connection_.acquire(text.toStdString());
            }
        }
        // The first step, so that a statement SQLite refuses to run fails here, not at next().
        pending_ = step();
        columns_ = &statement_->columns();
    }

    bool next() override {
        if (!statement_ || finished_)
            return false;
        if (pending_) {
            pending_ = false;
            return true;
        }
        return step();
    }

    void close() override {
        if (statement_) {
            sqlite3_reset(statement_->handle());
            sqlite3_clear_bindings(statement_->handle());
            statement_->inUse = false;
            statement_.reset();
        }
        columns_ = &kNoColumns;
        pending_ = false;
        finished_ = false;
    }

    const std::vector<std::string>& columns() const override { return *columns_; }

    dbvalue::Value value(int column) override {
        using Type = dbvalue::Value::Type;
        sqlite3_stmt* stmt = statement_->handle();
        dbvalue::Value value;
        switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_INTEGER:
                value.type = Type::Integer;
                value.integer = sqlite3_column_int64(stmt, column);
                break;
            case SQLITE_FLOAT:
                value.type = Type::Real;
                value.real = sqlite3_column_double(stmt, column);
                break;
            case SQLITE_TEXT: {
                value.type = Type::Text;
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                value.bytes =
                    std::string_view(text ? text : "", size_t(sqlite3_column_bytes(stmt, column)));
                break;
            }
            case SQLITE_BLOB: {
                value.type = Type::Bytes;
                const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                value.bytes =
                    std::string_view(blob ? blob : "", size_t(sqlite3_column_bytes(stmt, column)));
                break;
            }
            default:
                break;
        }
        return value;
    }

  private:
    // The parameterised statement with its literals bound; null when SQLite's count of
    // parameters is not ours or it cannot compile the parameterised text.
    std::shared_ptr<PreparedStatement> acquireBound(const sqlitecompat::Parameterised& shape) {
        std::shared_ptr<PreparedStatement> statement;
        try {
            statement = connection_.acquire(shape.sql);
        } catch (const DbError&) {
            return nullptr;
        }
        sqlite3_stmt* stmt = statement->handle();
        bool bound = statement->parameterCount() == int(shape.literals.size());
        for (size_t i = 0; bound && i < shape.literals.size(); ++i) {
            const sqlitecompat::Literal& literal = shape.literals[i];
            const int index = int(i) + 1;
            bound =
                (literal.isText ? sqlite3_bind_text(stmt, index, literal.text.data(),
                                                    int(literal.text.size()), SQLITE_TRANSIENT)
                                : sqlite3_bind_int64(stmt, index, literal.integer)) == SQLITE_OK;
        }
        if (!bound) {
            sqlite3_clear_bindings(stmt);
            statement->inUse = false;
            return nullptr;
        }
        return statement;
    }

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
    std::shared_ptr<PreparedStatement> statement_;
    const std::vector<std::string>* columns_ = &kNoColumns;
    bool pending_ = false;   // the first row was read by open()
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
