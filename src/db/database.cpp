#include "db/database.h"

#include "db/backend.h"
#include "db/value.h"

struct Database::Impl {
    std::unique_ptr<dbbackend::Connection> connection;
};

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return joined;
}

void Database::setBusyObserver(std::function<bool()> keepWaiting) {
    impl_->connection->setBusyObserver(std::move(keepWaiting));
}

QString Database::catalogueFile() const {
    return impl_->connection->localFile();
}

std::unique_ptr<Database> Database::open(const QString& source, const QString& user,
                                         const QString& password) {
    auto impl = std::make_unique<Impl>();
    if (source.startsWith(QLatin1StringView("sqlite:"), Qt::CaseInsensitive))
        impl->connection = dbbackend::openSqlite(source.mid(7));
    else
        impl->connection = dbbackend::openQtSql(source, user, password);
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Database::~Database() = default;

std::unique_ptr<Query> Database::query() {
    return std::unique_ptr<Query>(new Query(*this));
}

struct Query::Impl {
    std::unique_ptr<dbbackend::Cursor> cursor;
    bool onRow = false;

    // The column's value in the current row; throws for a column the result does not have.
    dbvalue::Value value(std::string_view name) const {
        const int column = dbvalue::findColumn(cursor->columns(), name);
        if (column < 0)
            throw DbError("Field '" + std::string(name) + "' not found");
        return onRow ? cursor->value(column) : dbvalue::Value();
    }
};

Query::Query(Database& db) : db_(db), impl_(new Impl{db.impl_->connection->cursor(), false}) {}

Query::~Query() = default;

void Query::open(std::string_view sql) {
    close();
    ++db_.statements_;
    impl_->cursor->open(sql);
}

void Query::open(const std::vector<std::string>& lines) {
    open(joinLines(lines));
}

bool Query::next() {
    impl_->onRow = false;
    impl_->onRow = impl_->cursor->next();
    return impl_->onRow;
}

void Query::close() {
    impl_->cursor->close();
    impl_->onRow = false;
}

bool Query::hasColumn(std::string_view name) const {
    return dbvalue::findColumn(impl_->cursor->columns(), name) >= 0;
}

std::string Query::text(std::string_view name) const {
    return dbvalue::text(impl_->value(name));
}

long long Query::integer(std::string_view name) const {
    return dbvalue::integer(impl_->value(name), name);
}

double Query::number(std::string_view name) const {
    return dbvalue::number(impl_->value(name), name);
}

QDateTime Query::dateTime(std::string_view name) const {
    return dbvalue::dateTime(impl_->value(name));
}

bool Query::isNull(std::string_view name) const {
    return impl_->value(name).type == dbvalue::Value::Type::Null;
}
