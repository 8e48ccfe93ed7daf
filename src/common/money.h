#pragma once

#include <string>

// A stored price as a person reads it: rounded to 15 significant digits first, then to exactly
// two decimals with halves away from zero, "." as the decimal point, no thousands separators.
// 2.675 gives "2.68", 12.345 gives "12.35", 25 gives "25.00", 0 gives "0.00".
std::string formatMoney(double value);
