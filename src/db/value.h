#pragma once

// One column value of the current row as either engine delivers it, and the readings the callers
// ask for (text as GBK, integer, number, date-time), so that both engines read alike.

#include <QDateTime>
#include <string>
#include <string_view>
#include <variant>

namespace dbvalue {

// A value bound to a "?" parameter of a prepared statement: an integer, or text as GBK bytes.
using Parameter = std::variant<long long, std::string>;

struct Value {
    enum class Type { Null, Integer, Real, Boolean, Text, Bytes, DateTime, Date };
    Type type = Type::Null;
    long long integer = 0;  // Integer, Boolean
    double real = 0;
    std::string_view bytes;  // Text: UTF-8; Bytes: as stored
    // DateTime, Date; like `bytes`, valid as long as what the value came from. A pointer keeps
    // a value as cheap to make as the numbers and texts that nearly all values are.
    const QDateTime* dateTime = nullptr;
};

// A NULL reads as empty text, 0, or the zero date. `name` is the column's, for error texts.
// GBK bytes, as read (not trimmed); a BLOB reads as UTF-8 text, and what is no UTF-8 becomes "?".
std::string text(const Value& value);
long long integer(const Value& value, std::string_view name);
double number(const Value& value, std::string_view name);
QDateTime dateTime(const Value& value);
// The day of dateTime(value).
QDate date(const Value& value);

// Round half to the even neighbour, independent of the floating-point environment.
long long roundHalfEven(double value);

}  // namespace dbvalue
