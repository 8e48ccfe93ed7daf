#pragma once

// Date-times as the catalogue stores them: the zero date is 30 December 1899, which is what a
// NULL date reads as.

#include <QDate>
#include <QDateTime>
#include <string>

namespace textdate {

QDate zeroDate();
QDateTime zeroDateTime();

// "yyyymmdd", e.g. 20240607. An invalid (missing) date is written as the zero date.
std::string ymd(const QDate& date);
// "yyyy-mm-dd", e.g. 2024-06-07; the same for an invalid date.
std::string isoDate(const QDate& date);
// Today's local date as "yyyymmdd". Cheap enough to ask for every record: the calendar is
// worked out again only when the clock has passed the day it last gave.
std::string todayYmd();

}  // namespace textdate
