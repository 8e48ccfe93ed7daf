#pragma once

// One result row held in memory after its statement has been read to the end, with the same
// readings as Query: columns by name (any case), text as GBK, integer, number, date-time.

#include <QDateTime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

class Row {
  public:
    Row() = default;

    // The column names, as the engine gives them.
    const std::vector<std::string>& columns() const;
    bool hasColumn(std::string_view name) const;
    // As Query reads them: a NULL reads as empty text, 0, or the zero date; a column the row
    // does not have throws DbError, integer() or number() of a text that is no number
    // ValueError.
    std::string text(std::string_view name) const;  // GBK bytes, as read (not trimmed)
    long long integer(std::string_view name) const;
    double number(std::string_view name) const;
    QDateTime dateTime(std::string_view name) const;
    bool isNull(std::string_view name) const;
    // The value as the engine gave it. Throws DbError for a column the row does not have.
    dbvalue::Value value(std::string_view name) const;

  private:
    friend class Query;
    // `columns` are shared by the rows of one result; the values are appended one by one, each
    // copied at once (an engine's value is only valid until it reads the next).
    explicit Row(std::shared_ptr<const std::vector<std::string>> columns);
    void append(const dbvalue::Value& value);

    struct Cell {
        dbvalue::Value::Type type = dbvalue::Value::Type::Null;
        long long integer = 0;
        double real = 0;
        std::string bytes;
        QDateTime dateTime;
    };

    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Cell> cells_;
};
