#pragma once

// The conditions the export options put on copy rows.

#include <QDate>
#include <string>
#include <string_view>
#include <vector>

#include "marc/exportoptions.h"

// The filter's conditions on lib_tiaoma, each complete, in statement order: stores, normal
// copies, registration dates (end day included), barcode range, barcode length. Barcode bounds
// go between quotes with every "'" doubled.
std::vector<std::string> copyConditions(const CopyFilter& filter);

// The condition that the date in `column` falls on or before the day `last`: before the day
// after it, so that the whole day counts. The calendar's last day has no day after it; there the
// condition reaches the last moment SQL Server's datetime holds, 9999-12-31 23:59:59.997.
std::string onOrBefore(std::string_view column, const QDate& last);
