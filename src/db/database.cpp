#include "db/database.h"

#include "common/gbk.h"
#include "common/textdate.h"
#include "db/sqlitecompat.h"

#include <sqlite3.h>
#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <optional>

// unixODBC's headers, for the name of the DBMS behind a data source.
#include <sql.h>
#include <sqlext.h>

namespace {

// How statements reach the engine: SQL Server (and any other ODBC source) gets them untouched;
// SQLite needs the compatibility rewrite, with len() rewritten where it cannot be registered.
enum class Dialect { Untouched, SqliteEmbedded, SqliteOdbc };

QString errorText(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

[[noreturn]] void fail(const QString& text) {
    throw DbError(text.toStdString());
}

QString uniqueConnectionName() {
    static QAtomicInteger<int> counter;
    return QStringLiteral("cnmarc-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString odbcDbmsName(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // The ODBC driver hands out its SQLHDBC, which is a void*.
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void*>())
        return {};
    SQLHDBC hdbc = *static_cast<SQLHDBC const*>(handle.constData());
    if (!hdbc)
        return {};
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(name));
}

sqlite3* embeddedHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Round half to the even neighbour, independent of the floating-point environment.
long long roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double result = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    return static_cast<long long>(result);
}

// "yyyy-MM-dd HH:mm:ss", the form SQLite keeps date-times in, read without the general format
// parser, which costs several time-zone look-ups per value (three per copy of every title).
// Anything else, or a value that is no date, is left to the parser.
std::optional<QDateTime> storedDateTime(const QString& text) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != qsizetype(kShape.size()))
        return std::nullopt;
    int numbers[6] = {};
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (kShape[size_t(i)] != 'd') {
            if (c != char16_t(kShape[size_t(i)]))
                return std::nullopt;
            ++n;
        } else if (c >= u'0' && c <= u'9') {
            numbers[n] = numbers[n] * 10 + (c - u'0');
        } else {
            return std::nullopt;
        }
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4], numbers[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

struct Database::Impl {
    QString connection;
    Dialect dialect = Dialect::Untouched;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }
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

std::unique_ptr<Database> Database::open(const QString& source, const QString& user,
                                         const QString& password) {
    auto impl = std::make_unique<Impl>();
    impl->connection = uniqueConnectionName();
    const bool embedded = source.startsWith(QLatin1StringView("sqlite:"), Qt::CaseInsensitive);
    // From here on the Database owns the Qt connection and removes it on every path.
    std::unique_ptr<Database> database(new Database(std::move(impl)));
    Impl& d = *database->impl_;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(embedded ? "QSQLITE" : "QODBC", d.connection);
        if (!db.isValid())
            fail(errorText(db.lastError()));
        if (embedded) {
            const QString path = source.mid(7);
            if (path.isEmpty())
                fail(QStringLiteral("unable to open database file"));
            db.setDatabaseName(path);
            // Read-only also keeps a missing file from being created as a new empty database.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        } else {
            // Qt takes a text with DRIVER= or SERVER= as a connection string, otherwise as a
            // data-source name, and adds the user name and password itself.
            db.setDatabaseName(source);
            db.setUserName(user);
            db.setPassword(password);
        }
        if (!db.open())
            fail(errorText(db.lastError()));
        if (embedded) {
            sqlite3* handle = embeddedHandle(db);
            if (!handle || !sqlitecompat::registerLen(handle))
                fail(QStringLiteral("cannot register len() on the SQLite connection"));
            d.dialect = Dialect::SqliteEmbedded;
        } else if (odbcDbmsName(db).startsWith(QLatin1StringView("SQLite"), Qt::CaseInsensitive)) {
            d.dialect = Dialect::SqliteOdbc;
        }
        if (d.dialect != Dialect::Untouched) {
            // Creating the views also reads the schema, so a file that is no database fails
            // here rather than at the first statement.
            QSqlQuery views(db);
            for (const QString& statement : sqlitecompat::catalogueViewStatements()) {
                if (!views.exec(statement))
                    fail(errorText(views.lastError()));
            }
        }
    }
    return database;
}

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Database::~Database() {
    {
        QSqlDatabase db = impl_->db();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(impl_->connection);
}

std::unique_ptr<Query> Database::query() {
    return std::unique_ptr<Query>(new Query(*this));
}

struct Query::Impl {
    explicit Impl(const QSqlDatabase& db) : query(db) {}

    struct Column {
        std::string name;
        int index;
    };

    QSqlQuery query;
    std::vector<Column> columns;  // of the current result, looked up by name
    bool onRow = false;

    // The column's value in the current row; throws for a column the result does not have.
    QVariant value(std::string_view name) const {
        for (const Column& column : columns) {
            if (sameName(column.name, name))
                return onRow ? query.value(column.index) : QVariant();
        }
        throw DbError("Field '" + std::string(name) + "' not found");
    }
};

Query::Query(Database& db) : db_(db), impl_(std::make_unique<Impl>(db.impl_->db())) {}

Query::~Query() = default;

void Query::open(std::string_view sql) {
    close();
    QString text = gbk::toUnicode(sql);
    switch (db_.impl_->dialect) {
        case Dialect::Untouched:
            break;
        case Dialect::SqliteEmbedded:
            text = sqlitecompat::rewrite(text, false);
            break;
        case Dialect::SqliteOdbc:
            text = sqlitecompat::rewrite(text, true);
            break;
    }
    ++db_.statements_;
    QSqlQuery& q = impl_->query;
    q.setForwardOnly(true);
    if (!q.exec(text))
        fail(errorText(q.lastError()));
    const QSqlRecord record = q.record();
    impl_->columns.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        impl_->columns.push_back({record.fieldName(i).toStdString(), i});
}

void Query::open(const std::vector<std::string>& lines) {
    open(joinLines(lines));
}

bool Query::next() {
    QSqlQuery& q = impl_->query;
    impl_->onRow = q.isActive() && q.next();
    if (!impl_->onRow && q.lastError().type() != QSqlError::NoError)
        fail(errorText(q.lastError()));
    return impl_->onRow;
}

void Query::close() {
    impl_->query.finish();
    impl_->columns.clear();
    impl_->onRow = false;
}

bool Query::hasColumn(std::string_view name) const {
    for (const Impl::Column& column : impl_->columns) {
        if (sameName(column.name, name))
            return true;
    }
    return false;
}

std::string Query::text(std::string_view name) const {
    const QVariant value = impl_->value(name);
    if (value.isNull())
        return {};
    switch (value.typeId()) {
        case QMetaType::QString:
            return gbk::fromUnicode(value.toString());
        case QMetaType::QDateTime:
            // As SQLite keeps them, so both engines give the same text.
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        case QMetaType::QByteArray:
            return value.toByteArray().toStdString();
        default:
            return gbk::fromUnicode(value.toString());
    }
}

long long Query::integer(std::string_view name) const {
    const QVariant value = impl_->value(name);
    if (value.isNull())
        return 0;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return value.toLongLong();
        default:
            break;
    }
    // A float value (the refund sum read as a count) rounds a half to the even neighbour.
    return roundHalfEven(number(name));
}

double Query::number(std::string_view name) const {
    const QVariant value = impl_->value(name);
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble();
    bool ok = false;
    const double result = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(result)) {
        throw DbError("'" + value.toString().toStdString() + "' is not a valid number (" +
                      std::string(name) + ")");
    }
    return result;
}

QDateTime Query::dateTime(std::string_view name) const {
    const QVariant value = impl_->value(name);
    if (value.isNull())
        return textdate::zeroDateTime();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime result = value.toDateTime();
        return result.isValid() ? result : textdate::zeroDateTime();
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate date = value.toDate();
        return date.isValid() ? date.startOfDay() : textdate::zeroDateTime();
    }
    const QString text = value.toString().trimmed();
    if (const std::optional<QDateTime> stored = storedDateTime(text))
        return *stored;
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd",
                               "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime result = QDateTime::fromString(text, QLatin1StringView(format));
        if (result.isValid())
            return result;
    }
    return textdate::zeroDateTime();
}

bool Query::isNull(std::string_view name) const {
    return impl_->value(name).isNull();
}
