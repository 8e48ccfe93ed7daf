#include "db/odbccursor.h"

#include "common/gbk.h"
#include "db/dberror.h"
#include "db/sqlitecompat.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace dbbackend::odbc {
namespace {

// A text column is bound when its values take at most this many bytes; longer ones (a summary,
// stored MARC text) are read with SQLGetData.
constexpr SQLLEN kMaxBoundWidth = 4096;
// Room for a number, or for the short texts a numeric column of SQLite may hold.
constexpr SQLLEN kNumberWidth = 64;
// A block of rows takes about this many bytes of buffers, and at most kMaxRowsPerFetch rows.
constexpr SQLLEN kBlockBytes = 256 * 1024;
constexpr SQLULEN kMaxRowsPerFetch = 1000;

bool isText(SQLSMALLINT type) {
    switch (type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

struct Reading {
    ColumnKind kind;
    SQLSMALLINT cType;
};

// How a server's column type is read; SQLite's columns are read as their stored text.
Reading serverReading(SQLSMALLINT type) {
    switch (type) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return Reading{ColumnKind::Integer, SQL_C_SBIGINT};
        case SQL_BIT:
            return Reading{ColumnKind::Boolean, SQL_C_SBIGINT};
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return Reading{ColumnKind::Real, SQL_C_DOUBLE};
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATETIME:
            return Reading{ColumnKind::DateTime, SQL_C_TYPE_TIMESTAMP};
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return Reading{ColumnKind::Bytes, SQL_C_BINARY};
        default:
            return Reading{ColumnKind::Text, SQL_C_CHAR};
    }
}

SQLLEN fixedWidth(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_SBIGINT:
            return sizeof(long long);
        case SQL_C_DOUBLE:
            return sizeof(double);
        case SQL_C_TYPE_TIMESTAMP:
            return sizeof(SQL_TIMESTAMP_STRUCT);
        default:
            return 0;
    }
}

template <typename T>
T cell(const std::vector<char>& buffer, SQLLEN width, SQLULEN row) {
    T value;
    std::memcpy(&value, buffer.data() + width * SQLLEN(row), sizeof value);
    return value;
}

// SQLite's text of a value in a numeric column: an integer or a number as SQLite would hold
// it, text otherwise.
void readNumber(dbvalue::Value& value) {
    const char* begin = value.bytes.data();
    const char* end = begin + value.bytes.size();
    long long integer = 0;
    if (const auto [at, error] = std::from_chars(begin, end, integer);
        error == std::errc() && at == end) {
        value.type = dbvalue::Value::Type::Integer;
        value.integer = integer;
        return;
    }
    double real = 0;
    if (const auto [at, error] = std::from_chars(begin, end, real);
        error == std::errc() && at == end) {
        value.type = dbvalue::Value::Type::Real;
        value.real = real;
    }
}

}  // namespace

OdbcCursor::OdbcCursor(SQLHDBC connection, Session& session) : session_(session) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement_)))
        fail(session_, SQL_HANDLE_DBC, connection);
    if (session_.statementTimeout > 0)
        SQLSetStmtAttr(statement_, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(SQLULEN(session_.statementTimeout)), 0);
}

OdbcCursor::~OdbcCursor() {
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
}

SQLRETURN OdbcCursor::call(SQLRETURN result) const {
    if (result == SQL_ERROR || result == SQL_INVALID_HANDLE)
        fail(session_, SQL_HANDLE_STMT, statement_);
    return result;
}

// Runs a call that waits for the server, where cancel() can reach it.
void OdbcCursor::run(const std::function<SQLRETURN()>& start) {
    if (session_.cancelled())
        throw DbError("Operation canceled");
    session_.waiting(statement_);
    const std::optional<SQLRETURN> result = session_.wait(start);
    session_.done();
    if (!result)
        throw DbError("Operation canceled");
    if (*result != SQL_NO_DATA)
        call(*result);
}

// The statement as the driver takes it: UTF-8, rewritten for SQLite where it cannot run it.
QByteArray OdbcCursor::statementText(std::string_view sql) const {
    const QString text = gbk::toUnicode(sql);
    return (session_.sqlite ? sqlitecompat::rewrite(text, true) : text).toUtf8();
}

void OdbcCursor::open(std::string_view sql) {
    close();
    prepared_ = false;
    const QByteArray utf8 = statementText(sql);
    run([&] {
        return SQLExecDirect(statement_,
                             reinterpret_cast<SQLCHAR*>(const_cast<char*>(utf8.constData())),
                             SQLINTEGER(utf8.size()));
    });
    describeColumns();
}

void OdbcCursor::prepare(std::string_view sql) {
    close();
    prepared_ = false;
    const QByteArray utf8 = statementText(sql);
    call(SQLPrepare(statement_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(utf8.constData())),
                    SQLINTEGER(utf8.size())));
    prepared_ = true;
}

void OdbcCursor::execute(const std::vector<dbvalue::Parameter>& values) {
    close();
    if (!prepared_)
        throw DbError("No statement prepared");
    SQLSMALLINT wanted = 0;
    call(SQLNumParams(statement_, &wanted));
    if (values.size() < std::size_t(wanted))
        throw DbError("No value for parameter " + std::to_string(values.size() + 1));
    call(SQLFreeStmt(statement_, SQL_RESET_PARAMS));
    integers_.assign(values.size(), 0);
    texts_.assign(values.size(), {});
    lengths_.assign(values.size(), 0);
    for (std::size_t i = 0; i < std::size_t(wanted); ++i) {
        const auto number = SQLUSMALLINT(i + 1);
        if (const long long* integer = std::get_if<long long>(&values[i])) {
            integers_[i] = *integer;
            call(SQLBindParameter(statement_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0,
                                  0, &integers_[i], 0, nullptr));
        } else {
            texts_[i] = gbk::toUnicode(std::get<std::string>(values[i])).toUtf8().toStdString();
            lengths_[i] = SQLLEN(texts_[i].size());
            call(SQLBindParameter(statement_, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  std::max<SQLULEN>(1, texts_[i].size()), 0, texts_[i].data(),
                                  lengths_[i], &lengths_[i]));
        }
    }
    run([&] { return SQLExecute(statement_); });
    describeColumns();
}

void OdbcCursor::describeColumns() {
    open_ = true;
    onRow_ = false;
    finished_ = false;
    rowsFetched_ = row_ = 0;
    SQLSMALLINT count = 0;
    call(SQLNumResultCols(statement_, &count));
    names_.assign(std::size_t(count), {});
    columns_.assign(std::size_t(count), {});
    bool anyLong = false;
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        call(SQLDescribeCol(statement_, SQLUSMALLINT(i + 1), name, sizeof name, &nameLength, &type,
                            &size, &digits, &nullable));
        names_[std::size_t(i)] = reinterpret_cast<const char*>(name);
        Column& column = columns_[std::size_t(i)];
        if (session_.sqlite) {
            // The driver hands every value out as SQLite keeps it; its text is read as it stands,
            // as the embedded engine reads it, and numbers are told apart by their form.
            const bool binary =
                type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
            column.kind = binary         ? ColumnKind::Bytes
                          : isText(type) ? ColumnKind::Text
                                         : ColumnKind::Number;
            column.cType = binary ? SQL_C_BINARY : SQL_C_CHAR;
        } else {
            const Reading reading = serverReading(type);
            column.kind = reading.kind;
            column.cType = reading.cType;
        }
        if (const SQLLEN fixed = fixedWidth(column.cType)) {
            column.width = fixed;
        } else if (column.kind == ColumnKind::Number) {
            column.width = kNumberWidth;
        } else {
            // A character of the declared size takes up to three bytes in UTF-8 (four for a
            // pair of UTF-16 units, which count as two); a byte of a binary value two in hex.
            const SQLULEN bytes = size * 3 + 1;
            column.width = size == 0 || bytes > SQLULEN(kMaxBoundWidth) ? 0 : SQLLEN(bytes);
        }
        anyLong = anyLong || column.width == 0;
    }
    // Rows come in blocks where every value fits its buffer: SQLGetData reads only the current
    // (last) row of a block, and SQLite keeps no declared size.
    SQLLEN rowWidth = 1;
    for (const Column& column : columns_)
        rowWidth += column.width;
    rowsPerFetch_ = anyLong || session_.sqlite
                        ? 1
                        : std::clamp<SQLULEN>(SQLULEN(kBlockBytes / rowWidth), 1, kMaxRowsPerFetch);
    bindColumns();
}

void OdbcCursor::bindColumns() {
    call(SQLFreeStmt(statement_, SQL_UNBIND));
    call(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                        reinterpret_cast<SQLPOINTER>(rowsPerFetch_), 0));
    call(SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& column = columns_[i];
        if (column.width == 0)
            continue;
        column.buffer.resize(std::size_t(column.width) * rowsPerFetch_);
        column.indicator.resize(rowsPerFetch_);
        call(SQLBindCol(statement_, SQLUSMALLINT(i + 1), column.cType, column.buffer.data(),
                        column.width, column.indicator.data()));
    }
}

bool OdbcCursor::fetch() {
    rowsFetched_ = 0;
    bool more = false;
    run([&] {
        const SQLRETURN result = SQLFetch(statement_);
        more = result != SQL_NO_DATA;
        return result;
    });
    row_ = 0;
    return more && rowsFetched_ > 0;
}

bool OdbcCursor::next() {
    if (!open_ || finished_)
        return false;
    for (Column& column : columns_)
        column.wholeRead = false;
    if (onRow_ && row_ + 1 < rowsFetched_) {
        ++row_;
        return true;
    }
    onRow_ = fetch();
    finished_ = !onRow_;
    return onRow_;
}

void OdbcCursor::close() {
    if (open_)
        SQLFreeStmt(statement_, SQL_CLOSE);
    open_ = onRow_ = false;
    finished_ = false;
    names_.clear();
    columns_.clear();
}

void OdbcCursor::readWhole(Column& column, int index) {
    column.whole.clear();
    column.wholeRead = true;
    column.wholeNull = false;
    // SQL_C_CHAR ends every piece with a zero byte; SQL_C_BINARY does not.
    const SQLLEN terminator = column.cType == SQL_C_CHAR ? 1 : 0;
    char piece[16384];
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN result = call(SQLGetData(statement_, SQLUSMALLINT(index + 1), column.cType,
                                                 piece, sizeof piece, &length));
        if (length == SQL_NULL_DATA)
            column.wholeNull = true;
        if (result == SQL_NO_DATA || length == SQL_NULL_DATA)
            break;
        const SQLLEN room = SQLLEN(sizeof piece) - terminator;
        const bool cut = length == SQL_NO_TOTAL || length > room;
        column.whole.append(piece, std::size_t(cut ? room : length));
        if (!cut)
            break;
    }
}

std::optional<std::string_view> OdbcCursor::bytesOf(Column& column, int index) {
    if (column.width > 0) {
        const SQLLEN length = column.indicator[row_];
        if (length == SQL_NULL_DATA)
            return std::nullopt;
        const SQLLEN room = column.width - (column.cType == SQL_C_CHAR ? 1 : 0);
        if (length != SQL_NO_TOTAL && length <= room)
            return std::string_view(column.buffer.data() + column.width * SQLLEN(row_),
                                    std::size_t(length));
        // Longer than its buffer: a driver that keeps no declared size. The current row is the
        // only one SQLGetData reaches, and rows come one at a time for such a driver.
        if (rowsPerFetch_ > 1)
            throw DbError("A value of column " + names_[std::size_t(index)] +
                          " is longer than its declared size");
    }
    if (!column.wholeRead)
        readWhole(column, index);
    if (column.wholeNull)
        return std::nullopt;
    return std::string_view(column.whole);
}

dbvalue::Value OdbcCursor::value(int index) {
    using Type = dbvalue::Value::Type;
    dbvalue::Value value;
    Column& column = columns_[std::size_t(index)];
    if (column.width > 0 && column.indicator[row_] == SQL_NULL_DATA)
        return value;
    const SQLLEN width = column.width;
    switch (column.kind) {
        case ColumnKind::Integer:
        case ColumnKind::Boolean:
            value.type = column.kind == ColumnKind::Integer ? Type::Integer : Type::Boolean;
            value.integer = cell<long long>(column.buffer, width, row_);
            return value;
        case ColumnKind::Real:
            value.type = Type::Real;
            value.real = cell<double>(column.buffer, width, row_);
            return value;
        case ColumnKind::DateTime: {
            const auto stamp = cell<SQL_TIMESTAMP_STRUCT>(column.buffer, width, row_);
            const QTime time(stamp.hour, stamp.minute, stamp.second, int(stamp.fraction / 1000000));
            column.dateTime = QDateTime(QDate(stamp.year, stamp.month, stamp.day), time, Qt::UTC);
            value.type = Type::DateTime;
            value.dateTime = &column.dateTime;
            return value;
        }
        default:
            break;
    }
    const std::optional<std::string_view> bytes = bytesOf(column, index);
    if (!bytes)
        return value;
    value.bytes = *bytes;
    value.type = column.kind == ColumnKind::Bytes ? Type::Bytes : Type::Text;
    if (column.kind == ColumnKind::Number && !bytes->empty())
        readNumber(value);
    return value;
}

}  // namespace dbbackend::odbc
