#pragma once

// The digit encoding of the stored database user name and password. It only keeps the values
// from being read at a glance; it is not encryption.

#include <stdexcept>
#include <string>
#include <string_view>

// Four digits per byte, one per two-bit group from the most significant down: 0->"0", 1->"3",
// 2->"4", 3->"7". "abc" encodes to "340334043407".
std::string encodeDigits(std::string_view bytes);

struct DigitDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Inverse of encodeDigits; any digit is accepted (d div 2 per character). A length that is not
// a multiple of 4 gives empty text; a character that is not a decimal digit throws
// DigitDecodeError.
std::string decodeDigits(std::string_view digits);
