/*
 * Database picks an engine by the source text, may wrap the connection, and records the local
 * catalogue file's identity once at open. Query owns one cursor from that connection. open() and
 * execute() close the previous result, count the statement, run it, then reset per-result state
 * through started(). Column look-ups go through a name table built on first use and shared with
 * the rows that row() keeps, so a kept Row still finds its columns after the query moves on.
 */
#include "db/database.h"

#include "db/backend.h"
#include "db/value.h"

struct Database::Impl {
    std::unique_ptr<dbbackend::Connection> connection;
    std::optional<localfile::Identity> catalogueIdentity;
};

// Lines are separated by '\n' with none after the last: {"select a", "from t"} gives "select
// a\nfrom t", and no lines give "".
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

std::optional<localfile::Identity> Database::catalogueIdentity() const {
    return impl_->catalogueIdentity;
}

void Database::cancel() {
    impl_->connection->cancel();
}

std::unique_ptr<Database> Database::open(const QString& source, const QString& user,
                                         const QString& password, const ConnectLimits& limits,
                                         const ConnectionWrapper& wrap) {
    auto impl = std::make_unique<Impl>();
    // The prefix is matched in any case and mid(7) drops exactly its seven characters, so
    // "SQLite:cat.db" opens "cat.db".
    if (source.startsWith(QLatin1StringView("sqlite:"), Qt::CaseInsensitive))
        impl->connection = dbbackend::openSqlite(source.mid(7));
    else
        impl->connection = dbbackend::openOdbc(source, user, password, limits);
    // The wrapper is applied before the identity is taken, so localFile() is asked of the wrapped
    // connection.
    if (wrap)
        impl->connection = wrap(std::move(impl->connection));
    impl->catalogueIdentity =
        localfile::identityOf(localfile::encodeName(impl->connection->localFile()));
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Database::~Database() = default;

std::unique_ptr<Query> Database::query() {
    return std::unique_ptr<Query>(new Query(*this));
}

// Cached only once the probe succeeds: a DbError from it leaves keyRules_ empty, and the next call
// asks the server again.
const KeyRules& Database::keyRules() {
    if (!keyRules_) {
        KeyRules rules;
        rules.sqlite = impl_->connection->isSqlite();
        if (!rules.sqlite) {
            // The database's collation, which its text columns take unless they say otherwise.
            auto probe = query();
            probe->open("select case when 'a' = 'A' then 1 else 0 end as iC");
            // A probe that returns no row counts as case-sensitive.
            rules.caseInsensitive = probe->next() && probe->integer("iC") == 1;
        }
        keyRules_ = rules;
    }
    return *keyRules_;
}

struct Query::Impl {
    std::unique_ptr<dbbackend::Cursor> cursor;
    bool onRow = false;
    std::vector<dbvalue::Parameter> bound;
    // The result's column names, found by name as the kept rows find them; made at the first
    // look-up of a result.
    std::shared_ptr<const ColumnNames> names;
    // What row() keeps of the result's rows; made at the first row() of a result.
    std::shared_ptr<RowStore> store;
    // The values the last result kept: a statement run again keeps about as many.
    std::size_t lastStored = 0;

    const std::shared_ptr<const ColumnNames>& columnNames() {
        if (!names)
            names = std::make_shared<const ColumnNames>(cursor->columns());
        return names;
    }
    // The column's value in the current row; throws for a column the result does not have.
    dbvalue::Value value(std::string_view name) {
        const int column = columnNames()->find(name);
        if (column < 0)
            throw DbError("Field '" + std::string(name) + "' not found");
        // The name is checked before the row, so an unknown column throws even off a row, while a
        // known one reads as NULL there.
        return onRow ? cursor->value(column) : dbvalue::Value();
    }
};

Query::Query(Database& db) : db_(db), impl_(std::make_unique<Impl>()) {
    impl_->cursor = db.impl_->connection->cursor();
}

Query::~Query() = default;

// A new result may have other columns, so the names and the store are dropped; Rows already handed
// out keep the old store alive. If the last result made no store, lastStored keeps the earlier
// size.
void Query::started() {
    impl_->onRow = false;
    impl_->names.reset();
    if (impl_->store)
        impl_->lastStored = impl_->store->size();
    impl_->store.reset();
}

void Query::open(std::string_view sql) {
    close();
    impl_->bound.clear();
    // Counted before the cursor runs, so a statement that throws still counts; prepare() alone
    // counts nothing.
    ++db_.statements_;
    impl_->cursor->open(sql);
    started();
}

void Query::open(const std::vector<std::string>& lines) {
    open(joinLines(lines));
}

void Query::prepare(std::string_view sql) {
    close();
    impl_->bound.clear();
    impl_->cursor->prepare(sql);
}

void Query::prepare(const std::vector<std::string>& lines) {
    prepare(joinLines(lines));
}

void Query::bind(std::size_t position, long long value) {
    // Binding position 2 first leaves positions 0 and 1 default-constructed until they are bound.
    if (impl_->bound.size() <= position)
        impl_->bound.resize(position + 1);
    impl_->bound[position] = value;
}

void Query::bind(std::size_t position, std::string_view text) {
    if (impl_->bound.size() <= position)
        impl_->bound.resize(position + 1);
    impl_->bound[position] = std::string(text);
}

void Query::execute() {
    close();
    ++db_.statements_;
    impl_->cursor->execute(impl_->bound);
    started();
}

bool Query::next() {
    // Cleared first so that if cursor->next() throws, the query reads as off any row.
    impl_->onRow = false;
    impl_->onRow = impl_->cursor->next();
    return impl_->onRow;
}

void Query::close() {
    impl_->cursor->close();
    impl_->onRow = false;
    impl_->names.reset();  // a closed query has no columns
}

Row Query::row() {
    if (!impl_->onRow)
        return Row();
    if (!impl_->store)
        impl_->store = std::make_shared<RowStore>(impl_->columnNames(), impl_->lastStored);
    // Each row's values go to the end of one shared store, and the Row refers to them by their
    // first index there.
    RowStore& store = *impl_->store;
    const std::size_t first = store.size();
    const int count = int(store.columns().names().size());
    for (int i = 0; i < count; ++i)
        store.append(impl_->cursor->value(i));
    return Row(impl_->store, first);
}

bool Query::hasColumn(std::string_view name) const {
    return impl_->columnNames()->find(name) >= 0;
}

dbvalue::Value Query::value(std::string_view name) const {
    return impl_->value(name);
}
