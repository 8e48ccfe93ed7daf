#pragma once

// One result row held in memory after its statement has been read to the end, with the same
// readings as Query: columns by name (any case), text as GBK, integer, number, date-time. The
// rows of one result keep their values in one store they share, filled in large blocks: a batch
// of thousands of rows costs a few allocations, not a few per row.

#include <QDateTime>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/columnreader.h"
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

// The values of the rows of one result; see Row.
class RowStore;

class Row : public ColumnReader<Row> {
  public:
    Row() = default;

    // The column names, as the engine gives them.
    const std::vector<std::string>& columns() const;
    bool hasColumn(std::string_view name) const;
    // The readings (text, integer, number, dateTime, date, isNull) are ColumnReader's.
    // The value as the engine gave it, valid while the row is. Throws DbError for a column the
    // row does not have.
    dbvalue::Value value(std::string_view name) const;

  private:
    friend class Query;
    Row(std::shared_ptr<const RowStore> store, std::size_t first)
        : store_(std::move(store)), first_(first) {}

    std::shared_ptr<const RowStore> store_;
    std::size_t first_ = 0;  // the row's first value in the store
};

class RowStore {
  public:
    // Room is made at once for `expected` values.
    RowStore(std::shared_ptr<const ColumnNames> columns, std::size_t expected);
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    const ColumnNames& columns() const { return *columns_; }
    // The values stored so far; a row's values stand one after another, in column order.
    std::size_t size() const { return cells_.size(); }
    // Appends a value, copied at once: an engine's value is only valid until it reads the next.
    void append(const dbvalue::Value& value);
    // The value at `index`, valid as long as the store.
    dbvalue::Value value(std::size_t index) const;

  private:
    struct Cell {
        dbvalue::Value::Type type = dbvalue::Value::Type::Null;
        long long integer = 0;
        double real = 0;
        // Text and bytes: where they stand in a block; a date-time: its index in dateTimes_.
        const char* bytes = nullptr;
        std::size_t size = 0;
    };
    // A copy of the bytes in the last block, or in a new one when they do not fit.
    const char* keep(std::string_view bytes);

    std::shared_ptr<const ColumnNames> columns_;
    std::vector<Cell> cells_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;  // the free end of the last block
    std::size_t room_ = 0;
    std::vector<QDateTime> dateTimes_;
};
