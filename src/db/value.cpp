#include "db/value.h"

#include "common/gbk.h"
#include "common/textdate.h"
#include "db/dberror.h"

#include <QVariant>
#include <cmath>
#include <optional>
#include <utility>

namespace dbvalue {
namespace {

// The value as Qt's SQL layer would hand it out, for the readings that rely on Qt's own text
// forms and parsers (rare: numbers kept as text, dates in unusual forms).
QVariant variant(const Value& value) {
    switch (value.type) {
        case Value::Type::Null:
            return {};
        case Value::Type::Integer:
            return QVariant(value.integer);
        case Value::Type::Real:
            return QVariant(value.real);
        case Value::Type::Boolean:
            return QVariant(value.integer != 0);
        case Value::Type::Text:
            return QString::fromUtf8(value.bytes.data(), qsizetype(value.bytes.size()));
        case Value::Type::Bytes:
            return QByteArray(value.bytes.data(), qsizetype(value.bytes.size()));
        case Value::Type::DateTime:
            return *value.dateTime;
        case Value::Type::Date:
            return value.dateTime->date();
    }
    return {};
}

// A stored date-time is a wall-clock reading without a time zone. Held as local time it would
// become invalid inside a daylight-saving gap (02:30 on a spring-forward day in a zone that had
// one), and the copy or title would be written with the zero date.
QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

// "yyyy-MM-dd HH:mm:ss", the form SQLite keeps date-times in, read without the general format
// parser, which costs several time-zone look-ups per value (three per copy of every title).
// Anything else, or a value that is no date, is left to the parser.
std::optional<std::pair<QDate, QTime>> storedParts(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    int numbers[6] = {};
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kShape[i] != 'd') {
            if (c != kShape[i])
                return std::nullopt;
            ++n;
        } else if (c >= '0' && c <= '9') {
            numbers[n] = numbers[n] * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4], numbers[5]);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::pair{date, time};
}

std::optional<QDateTime> storedDateTime(std::string_view text) {
    if (const auto parts = storedParts(text))
        return wallClock(parts->first, parts->second);
    return std::nullopt;
}

}  // namespace

std::string text(const Value& value) {
    switch (value.type) {
        case Value::Type::Null:
            return {};
        case Value::Type::Text:
        case Value::Type::Bytes:
            // Whatever the column holds goes through the one conversion, so only text reaches a
            // record: bytes that are no UTF-8 (a BLOB, a broken text) become "?" as characters
            // outside GBK do.
            return gbk::fromUtf8(value.bytes);
        case Value::Type::Integer:
            return std::to_string(value.integer);
        case Value::Type::DateTime:
            // As SQLite keeps them, so both engines give the same text.
            return value.dateTime->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        case Value::Type::Date:
            return value.dateTime->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        case Value::Type::Real:
        case Value::Type::Boolean:
            break;
    }
    return gbk::fromUnicode(variant(value).toString());
}

long long integer(const Value& value, std::string_view name) {
    switch (value.type) {
        case Value::Type::Null:
            return 0;
        case Value::Type::Integer:
        case Value::Type::Boolean:
            return value.integer;
        default: {
            // A float value (the refund sum read as a count) rounds a half to the even neighbour.
            const double n = number(value, name);
            // Past the 64-bit range (or not a number at all) no integer stands for it.
            if (!(n >= -0x1p63 && n < 0x1p63))
                throw ValueError("'" + std::to_string(n) + "' is not a valid integer (" +
                                 std::string(name) + ")");
            return roundHalfEven(n);
        }
    }
}

double number(const Value& value, std::string_view name) {
    if (value.type == Value::Type::Null)
        return 0;
    if (value.type == Value::Type::Real)
        return value.real;
    const QString text = variant(value).toString();
    bool ok = false;
    const double result = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(result))
        throw ValueError("'" + text.toStdString() + "' is not a valid number (" +
                         std::string(name) + ")");
    return result;
}

QDateTime dateTime(const Value& value) {
    switch (value.type) {
        case Value::Type::Null:
            return textdate::zeroDateTime();
        case Value::Type::DateTime:
        case Value::Type::Date:
            return value.dateTime->date().isValid()
                       ? wallClock(value.dateTime->date(), value.dateTime->time())
                       : textdate::zeroDateTime();
        case Value::Type::Text:
            if (const std::optional<QDateTime> stored = storedDateTime(value.bytes))
                return *stored;
            break;
        default:
            break;
    }
    const QString text = variant(value).toString().trimmed();
    if (const std::optional<QDateTime> stored = storedDateTime(text.toStdString()))
        return *stored;
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd",
                               "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime result = QDateTime::fromString(text, QLatin1StringView(format));
        if (result.date().isValid() && result.time().isValid())
            return wallClock(result.date(), result.time());
    }
    return textdate::zeroDateTime();
}

QDate date(const Value& value) {
    // The stored form, which nearly every date has, gives its day without a date-time made.
    if (value.type == Value::Type::Text) {
        if (const auto parts = storedParts(value.bytes))
            return parts->first;
    }
    return dateTime(value).date();
}

long long roundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double result = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        result = floor + 1.0;
    return static_cast<long long>(result);
}

}  // namespace dbvalue
