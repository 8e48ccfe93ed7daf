#pragma once

// ISBNs as the receiving systems check them.

#include <optional>
#include <string>
#include <string_view>

// The ISBN as 13 digits: after removing hyphens and blanks, 10 characters (digits, the last
// may be X) with a sound mod-11 check digit, which gets the prefix 978 and its own check digit,
// or 13 digits starting 978 or 979 with a sound mod-10 check digit. Nothing for anything else.
std::optional<std::string> isbn13(std::string_view isbn);
