#include "common/money.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace {

// The stored value's decimal digits, rounded to 15 significant digits (what a person reads
// from the stored binary value), and the power of ten of the first digit.
struct Decimal {
    std::string digits;  // exactly 15 digits, the first not zero unless the value is zero
    int exponent = 0;
};

Decimal significantDigits(double magnitude) {
    // d.dddddddddddddde+XX, always with "." and whatever the locale says (printf follows
    // LC_NUMERIC, which would put a comma into the digits).
    char buffer[40];
    const char* const end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14)
            .ptr;
    Decimal decimal;
    decimal.digits.reserve(15);
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            decimal.digits += *p;
    }
    ++p;
    if (*p == '+')
        ++p;
    std::from_chars(p, end, decimal.exponent);
    return decimal;
}

// Adds one to a text of decimal digits.
void increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Beyond this many distinct prices the text is worked out every time.
constexpr std::size_t kPricesKept = 4096;

std::string moneyText(double value) {
    // No stored price is infinite or not a number; such a value is treated as no price.
    if (!std::isfinite(value))
        return "0.00";
    const Decimal decimal = significantDigits(std::fabs(value));

    // The value in hundredths: digit k weighs 10^(exponent - k), so the digits down to
    // k = exponent + 2 are kept and digit exponent + 3 decides the rounding, halves up.
    const int lastKept = decimal.exponent + 2;
    std::string cents;
    for (int k = 0; k <= lastKept; ++k)
        cents += k < 15 ? decimal.digits[k] : '0';
    const int decider = lastKept + 1;
    if (decider >= 0 && decider < 15 && decimal.digits[decider] >= '5')
        increment(cents);

    const size_t firstNonZero = cents.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return "0.00";  // no "-0.00" for a negative value that rounds to nothing
    cents.erase(0, firstNonZero);
    if (cents.size() < 3)
        cents.insert(0, 3 - cents.size(), '0');
    cents.insert(cents.size() - 2, 1, '.');
    if (value < 0)
        cents.insert(0, 1, '-');
    return cents;
}

}  // namespace

std::string formatMoney(double value) {
    // A catalogue holds few distinct prices, and the digits of one cost microseconds: every title
    // and often every copy asks for one. Kept by the value's bits.
    thread_local std::unordered_map<std::uint64_t, std::string> known;
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (const auto found = known.find(bits); found != known.end())
        return found->second;
    std::string text = moneyText(value);
    if (known.size() < kPricesKept)
        known.emplace(bits, text);
    return text;
}
