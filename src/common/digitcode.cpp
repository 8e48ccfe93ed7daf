#include "common/digitcode.h"

namespace {

// A two-bit group v is written as the digit 2v + (v mod 2).
constexpr char kGroupDigit[4] = {'0', '3', '4', '7'};

}  // namespace

std::string encodeDigits(std::string_view bytes) {
    std::string digits;
    digits.reserve(bytes.size() * 4);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        for (int shift = 6; shift >= 0; shift -= 2)
            digits += kGroupDigit[(b >> shift) & 3];
    }
    return digits;
}

std::string decodeDigits(std::string_view digits) {
    if (digits.size() % 4 != 0)
        return {};
    std::string bytes;
    bytes.reserve(digits.size() / 4);
    for (size_t group = 0; group < digits.size(); group += 4) {
        unsigned x = 0;
        for (char c : digits.substr(group, 4)) {
            if (c < '0' || c > '9')
                throw DigitDecodeError("'" + std::string(1, c) + "' is not a valid integer value");
            x = 4 * x + static_cast<unsigned>(c - '0') / 2;
        }
        // "8" and "9" spill into the next group; the byte keeps the low eight bits.
        bytes += static_cast<char>(x & 0xFF);
    }
    return bytes;
}
