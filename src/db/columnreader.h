#pragma once

// The readings of a column by name, one set for everything that gives a column's value by name:
// the current row of a query and a row kept after its query moved on read alike.

#include <QDate>
#include <QDateTime>
#include <string>
#include <string_view>

#include "db/value.h"

// `Source` has `dbvalue::Value value(std::string_view name) const`, which throws DbError for a
// column it does not have.
template <typename Source>
class ColumnReader {
  public:
    // A NULL reads as empty text, 0, or the zero date. integer() of a float value rounds a half
    // to the even neighbour (a sum of prices read as a count); integer() and number() of a text
    // that is no number throw ValueError. dateTime() of a text that is no date gives the zero
    // date.
    std::string text(std::string_view name) const {  // GBK bytes, as read (not trimmed)
        return dbvalue::text(valueOf(name));
    }
    long long integer(std::string_view name) const { return dbvalue::integer(valueOf(name), name); }
    double number(std::string_view name) const { return dbvalue::number(valueOf(name), name); }
    QDateTime dateTime(std::string_view name) const { return dbvalue::dateTime(valueOf(name)); }
    // The day of dateTime(): what the records write, read without making a date-time.
    QDate date(std::string_view name) const { return dbvalue::date(valueOf(name)); }
    bool isNull(std::string_view name) const {
        return valueOf(name).type == dbvalue::Value::Type::Null;
    }

  private:
    dbvalue::Value valueOf(std::string_view name) const {
        return static_cast<const Source&>(*this).value(name);
    }
};
