#include "common/textdate.h"

#include <cstdio>

namespace textdate {

namespace {

// An invalid date stands for a missing one, which the catalogue reads as the zero date.
QDate orZero(const QDate& date) {
    return date.isValid() ? date : zeroDate();
}

std::string format(const QDate& date, const char* pattern) {
    const QDate d = orZero(date);
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, d.year(), d.month(), d.day());
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

QDate zeroDate() {
    return QDate(1899, 12, 30);
}

QDateTime zeroDateTime() {
    return QDateTime(zeroDate(), QTime(0, 0), Qt::UTC);
}

std::string ymd(const QDate& date) {
    return format(date, "%04d%02d%02d");
}

std::string isoDate(const QDate& date) {
    return format(date, "%04d-%02d-%02d");
}

}  // namespace textdate
