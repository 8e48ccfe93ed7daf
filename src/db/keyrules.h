#pragma once

// How the engine matches a column against a value in "where column = value". Rows read whole
// (a code table, the rows of a batch) are matched in memory by these rules, so the
// answers are the ones a statement per value would have given.

#include <optional>
#include <string>
#include <string_view>

#include "db/value.h"

struct KeyRules {
    // SQLite compares texts byte for byte, and a stored text equals a number only in the
    // number's own decimal form. Otherwise (SQL Server) trailing blanks never count, case does
    // not count under a case-insensitive collation, and a stored text is converted to a number.
    bool sqlite = true;
    bool caseInsensitive = false;

    // Appends to `key` the form under which texts (GBK) that the engine finds equal are the
    // same.
    void appendTextKey(std::string& key, std::string_view text) const;
    // The integer that a stored value equals; none when it equals no integer.
    std::optional<long long> integerKey(const dbvalue::Value& stored) const;
};

// The integer that a statement means by these decimal digits (leading zeros do not count);
// none when they are no plain digits or too many for a 64-bit integer.
std::optional<long long> digitsValue(std::string_view digits);
