#pragma once

// A cursor on an ODBC connection: one statement handle, values bound to "?" parameters, rows
// fetched into bound column buffers (in blocks of rows where the driver keeps to the declared
// column sizes), long values read whole with SQLGetData. Text comes as SQL_C_CHAR in UTF-8 (the
// connection asks the driver for it) and goes to GBK where the callers read it.

#include "db/backend.h"
#include "db/odbcdriver.h"

#include <QDateTime>
#include <optional>

namespace dbbackend::odbc {

// How a column's values are fetched and read.
enum class ColumnKind {
    Text,      // SQL_C_CHAR, UTF-8
    Number,    // SQLite: the stored text, read as an integer or a number where it is one
    Integer,   // SQL_C_SBIGINT
    Boolean,   // SQL_C_SBIGINT of a bit column
    Real,      // SQL_C_DOUBLE
    DateTime,  // SQL_C_TYPE_TIMESTAMP
    Bytes,     // SQL_C_BINARY
};

class OdbcCursor : public Cursor {
  public:
    OdbcCursor(SQLHDBC connection, Session& session);
    ~OdbcCursor() override;
    OdbcCursor(const OdbcCursor&) = delete;
    OdbcCursor& operator=(const OdbcCursor&) = delete;

    void open(std::string_view sql) override;
    void prepare(std::string_view sql) override;
    void execute(const std::vector<dbvalue::Parameter>& values) override;
    bool next() override;
    void close() override;
    const std::vector<std::string>& columns() const override { return names_; }
    dbvalue::Value value(int column) override;

  private:
    struct Column {
        ColumnKind kind = ColumnKind::Text;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN width = 0;  // bytes per row in `buffer`; 0: not bound, read with SQLGetData
        std::vector<char> buffer;
        std::vector<SQLLEN> indicator;
        std::string whole;  // the value read with SQLGetData (long or cut off in the buffer)
        bool wholeRead = false;
        bool wholeNull = false;
        QDateTime dateTime;  // the last date-time value handed out
    };

    SQLRETURN call(SQLRETURN result) const;  // throws DbError for a failure
    QByteArray statementText(std::string_view sql) const;
    void run(const std::function<SQLRETURN()>& start);
    void describeColumns();
    void bindColumns();
    bool fetch();
    // The bytes of a column's value in the current row, read whole; none for NULL.
    std::optional<std::string_view> bytesOf(Column& column, int index);
    void readWhole(Column& column, int index);

    SQLHSTMT statement_ = SQL_NULL_HSTMT;
    Session& session_;
    bool prepared_ = false;
    bool open_ = false;  // a result is being read
    std::vector<std::string> names_;
    std::vector<Column> columns_;
    SQLULEN rowsPerFetch_ = 1;
    SQLULEN rowsFetched_ = 0;
    SQLULEN row_ = 0;  // the current row in the block
    bool onRow_ = false;
    bool finished_ = false;
    // What the bound parameters point at while a statement runs.
    std::vector<long long> integers_;
    std::vector<std::string> texts_;
    std::vector<SQLLEN> lengths_;
};

}  // namespace dbbackend::odbc
