#include "common/textdate.h"

#include <cstdio>
#include <ctime>

namespace textdate {

namespace {

// An invalid date stands for a missing one, which the catalogue reads as the zero date.
QDate orZero(const QDate& date) {
    return date.isValid() ? date : zeroDate();
}

void appendDigits(std::string& out, int value, int width) {
    char digits[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<size_t>(width));
}

// Year, month and day with `separator` between them ("" for none). Dates are written for every
// copy of every title, so the common years go without the formatting machinery.
std::string format(const QDate& date, const char* separator) {
    // One conversion from the day number to year, month and day, not one for each.
    int year = 0, month = 0, day = 0;
    orZero(date).getDate(&year, &month, &day);
    if (year < 0 || year > 9999) {
        char buffer[40];
        const int length = std::snprintf(buffer, sizeof buffer, "%04d%s%02d%s%02d", year, separator,
                                         month, separator, day);
        return std::string(buffer, static_cast<size_t>(length));
    }
    std::string text;
    text.reserve(10);
    appendDigits(text, year, 4);
    text += separator;
    appendDigits(text, month, 2);
    text += separator;
    appendDigits(text, day, 2);
    return text;
}

}  // namespace

QDate zeroDate() {
    return QDate(1899, 12, 30);
}

QDateTime zeroDateTime() {
    return QDateTime(zeroDate(), QTime(0, 0), Qt::UTC);
}

std::string ymd(const QDate& date) {
    return format(date, "");
}

std::string isoDate(const QDate& date) {
    return format(date, "-");
}

std::string todayYmd() {
    // The local midnights around the day last given, in seconds since 1970.
    thread_local std::time_t dayStart = 0;
    thread_local std::time_t dayEnd = 0;
    thread_local std::string today;
    const std::time_t now = std::time(nullptr);
    if (today.empty() || now < dayStart || now >= dayEnd) {
        const QDate date = QDate::currentDate();
        today = ymd(date);
        dayStart = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
        dayEnd = QDateTime(date.addDays(1), QTime(0, 0)).toSecsSinceEpoch();
    }
    return today;
}

}  // namespace textdate
