#pragma once

// One result row held in memory after its statement has been read to the end, with the same
// readings as Query: columns by name (any case), text as GBK, integer, number, date-time.

#include <QDateTime>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

// The column names of a result, shared by its rows, found by name in any case (as on SQL
// Server); the first of two columns of one name is the one found.
class ColumnNames {
  public:
    explicit ColumnNames(std::vector<std::string> names);
    const std::vector<std::string>& names() const { return names_; }
    // The column's index, or -1.
    int find(std::string_view name) const;

  private:
    std::vector<std::string> names_;
    std::vector<std::string> lowerCase_;
    // An open-addressed table over the names in lower case: each slot holds a column's index
    // plus one, or 0 when empty. Columns are read by name for every value of every row.
    std::vector<int> slots_;
};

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
    // The day of dateTime(): what the records write, read without making a date-time.
    QDate date(std::string_view name) const;
    bool isNull(std::string_view name) const;
    // The value as the engine gave it, valid while the row is. Throws DbError for a column the
    // row does not have.
    dbvalue::Value value(std::string_view name) const;

  private:
    friend class Query;
    // The values are appended one by one, each copied at once (an engine's value is only valid
    // until it reads the next).
    Row(std::shared_ptr<const ColumnNames> columns, std::size_t bytes);
    void append(const dbvalue::Value& value);

    struct Cell {
        dbvalue::Value::Type type = dbvalue::Value::Type::Null;
        long long integer = 0;
        double real = 0;
        // Text and bytes: where they stand in bytes_; a date-time: its index in dateTimes_.
        std::size_t offset = 0;
        std::size_t size = 0;
    };

    std::shared_ptr<const ColumnNames> columns_;
    std::vector<Cell> cells_;
    std::string bytes_;  // the row's texts one after another: one allocation, not one each
    std::vector<QDateTime> dateTimes_;
};
