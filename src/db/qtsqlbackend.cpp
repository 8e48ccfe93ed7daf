// ODBC sources through Qt SQL: SQL Server gets the statements untouched; SQLite behind an ODBC
// driver gets the compatibility rewrite, with len() rewritten since it cannot be registered there.

#include "db/backend.h"
#include "db/dberror.h"
#include "db/sqlitecompat.h"

#include "common/gbk.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// unixODBC's headers, for the name of the DBMS behind a data source.
#include <sql.h>
#include <sqlext.h>

namespace dbbackend {
namespace {

QString errorText(const QSqlError& error) {
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

[[noreturn]] void fail(const QSqlError& error) {
    throw DbError(errorText(error).toStdString());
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

class QtSqlCursor : public Cursor {
  public:
    QtSqlCursor(const QSqlDatabase& db, bool sqliteBehind) : query_(db), sqlite_(sqliteBehind) {}

    void open(std::string_view sql) override {
        close();
        query_.setForwardOnly(true);
        if (!query_.exec(statementText(sql)))
            fail(query_.lastError());
        readColumns();
    }

    void prepare(std::string_view sql) override {
        close();
        query_.setForwardOnly(true);
        if (!query_.prepare(statementText(sql)))
            fail(query_.lastError());
    }

    void execute(const std::vector<dbvalue::Parameter>& values) override {
        close();
        for (size_t i = 0; i < values.size(); ++i) {
            if (const long long* integer = std::get_if<long long>(&values[i]))
                query_.bindValue(int(i), QVariant(qlonglong(*integer)));
            else
                query_.bindValue(int(i), gbk::toUnicode(std::get<std::string>(values[i])));
        }
        if (!query_.exec())
            fail(query_.lastError());
        readColumns();
    }

    bool next() override {
        const bool onRow = query_.isActive() && query_.next();
        if (!onRow && query_.lastError().type() != QSqlError::NoError)
            fail(query_.lastError());
        return onRow;
    }

    void close() override {
        query_.finish();
        columns_.clear();
    }

    const std::vector<std::string>& columns() const override { return columns_; }

    dbvalue::Value value(int column) override {
        using Type = dbvalue::Value::Type;
        const QVariant v = query_.value(column);
        dbvalue::Value value;
        if (v.isNull())
            return value;
        switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                value.type = Type::Integer;
                value.integer = v.toLongLong();
                break;
            case QMetaType::Bool:
                value.type = Type::Boolean;
                value.integer = v.toLongLong();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                value.type = Type::Real;
                value.real = v.toDouble();
                break;
            case QMetaType::QDateTime:
                value.type = Type::DateTime;
                dateTime_ = v.toDateTime();
                value.dateTime = &dateTime_;
                break;
            case QMetaType::QDate:
                value.type = Type::Date;
                dateTime_ = QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
                value.dateTime = &dateTime_;
                break;
            case QMetaType::QByteArray:
                value.type = Type::Bytes;
                scratch_ = v.toByteArray().toStdString();
                value.bytes = scratch_;
                break;
            default:
                value.type = Type::Text;
                scratch_ = v.toString().toStdString();
                value.bytes = scratch_;
                break;
        }
        return value;
    }

  private:
    QString statementText(std::string_view sql) const {
        const QString text = gbk::toUnicode(sql);
        return sqlite_ ? sqlitecompat::rewrite(text, true) : text;
    }

    void readColumns() {
        const QSqlRecord record = query_.record();
        columns_.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            columns_.push_back(record.fieldName(i).toStdString());
    }

    QSqlQuery query_;
    bool sqlite_;
    std::vector<std::string> columns_;
    std::string scratch_;  // the bytes of the last text value read
    QDateTime dateTime_;   // the last date-time value read
};

class QtSqlConnection : public Connection {
  public:
    QtSqlConnection() : name_(uniqueConnectionName()) {}
    ~QtSqlConnection() override {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    void open(const QString& source, const QString& user, const QString& password) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        if (!db.isValid())
            fail(db.lastError());
        // Qt takes a text with DRIVER= or SERVER= as a connection string, otherwise as a
        // data-source name, and adds the user name and password itself.
        db.setDatabaseName(source);
        db.setUserName(user);
        db.setPassword(password);
        if (!db.open())
            fail(db.lastError());
        sqlite_ = odbcDbmsName(db).startsWith(QLatin1StringView("SQLite"), Qt::CaseInsensitive);
        if (sqlite_) {
            // Creating the views also reads the schema, so a file that is no database fails
            // here rather than at the first statement.
            QSqlQuery views(db);
            for (const QString& statement : sqlitecompat::catalogueViewStatements()) {
                if (!views.exec(statement))
                    fail(views.lastError());
            }
            if (views.exec(
                    QStringLiteral("select file from pragma_database_list where name='main'")) &&
                views.next())
                file_ = views.value(0).toString();
        }
    }

    QString localFile() const override { return file_; }

    std::unique_ptr<Cursor> cursor() override {
        return std::make_unique<QtSqlCursor>(QSqlDatabase::database(name_, false), sqlite_);
    }
    bool isSqlite() const override { return sqlite_; }

  private:
    QString name_;
    bool sqlite_ = false;
    QString file_;  // the catalogue file of an SQLite data source
};

}  // namespace

std::unique_ptr<Connection> openQtSql(const QString& source, const QString& user,
                                      const QString& password) {
    // The connection owns the Qt connection from here on and removes it on every path.
    auto connection = std::make_unique<QtSqlConnection>();
    connection->open(source, user, password);
    return connection;
}

}  // namespace dbbackend
