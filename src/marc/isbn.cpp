/*
 * Normalizes an ISBN to 13 digits. Hyphens and blanks are skipped. A 10-character ISBN must pass
 * its mod-11 check and is rebuilt under 978 with a new check digit. A 13-digit one must pass its
 * mod-10 check and is returned unchanged.
 */
#include "marc/isbn.h"

#include <algorithm>

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::string> isbn13(std::string_view isbn) {
    // The characters besides hyphens and blanks; more than 13 are no ISBN.
    char digits[14];
    std::size_t size = 0;
    for (const char c : isbn) {
        if (c == '-' || c == ' ')
            continue;
        // Fails on the fourteenth kept character, so the buffer is never overrun.
        if (size == 13)
            return std::nullopt;
        digits[size++] = c;
    }
    const auto digit = [&digits](std::size_t i) { return digits[i] - '0'; };
    const auto digitsUpTo = [&digits](std::size_t end) {
        return std::all_of(digits, digits + end, isAsciiDigit);
    };
    if (size == 10) {
        const char last = digits[9];
        if (!digitsUpTo(9) || !(isAsciiDigit(last) || last == 'X' || last == 'x'))
            return std::nullopt;
        // X counts as 10 and the first nine digits are weighted 10 down to 2; for example,
        // 0-306-40615-2 sums to 132, a multiple of 11.
        int sum = isAsciiDigit(last) ? digit(9) : 10;
        for (std::size_t i = 0; i < 9; ++i)
            sum += int(10 - i) * digit(i);
        if (sum % 11 != 0)
            return std::nullopt;
        // The same book's ISBN-13: 978, the first nine digits, a check digit of its own.
        std::string thirteen = "978" + std::string(digits, 9);
        int sum13 = 0;
        for (std::size_t i = 0; i < 12; ++i)
            sum13 += (thirteen[i] - '0') * (i % 2 ? 3 : 1);
        // Weights alternate 1 and 3; for example, 978030640615 sums to 93, giving check digit 7.
        thirteen += char('0' + (10 - sum13 % 10) % 10);
        return thirteen;
    }
    const std::string_view prefix(digits, 3);
    if (size != 13 || !digitsUpTo(13) || (prefix != "978" && prefix != "979"))
        return std::nullopt;
    int sum = 0;
    for (std::size_t i = 0; i < 13; ++i)
        sum += digit(i) * (i % 2 ? 3 : 1);
    if (sum % 10 != 0)
        return std::nullopt;
    return std::string(digits, 13);
}
