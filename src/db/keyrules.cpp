/*
 * Decides in memory when two values match the way the engine would. appendTextKey gives texts the
 * engine finds equal the same bytes, and integerKey reduces an integer, boolean, real or text
 * value to a 64-bit integer or to none. Both branch on `sqlite`. Text is parsed by integerText,
 * which leaves the digit run and its range to digitsValue.
 */
#include "db/keyrules.h"

#include <cmath>

#include "common/gbk.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign and digits; leading zeros allowed when `canonical` is false.
std::optional<long long> integerText(std::string_view text, bool canonical) {
    // With canonical set, only '-' is a sign and leading zeros fail, so '+5' and '05' give none;
    // with it unset, both give 5.
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || (!canonical && text.front() == '+'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    if (canonical && text.size() > 1 && text.front() == '0')
        return std::nullopt;
    const std::optional<long long> magnitude = digitsValue(text);
    // '-0' is not zero's canonical form, so it fails as well.
    if (!magnitude || (canonical && negative && *magnitude == 0))
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

}  // namespace

std::optional<long long> digitsValue(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
    }
    // Zeros are stripped before the length check, so twenty zeros before '1' still give 1.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    // Up to 18 digits always fit.
    if (digits.size() > 18)
        return std::nullopt;
    long long value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

void KeyRules::appendTextKey(std::string& key, std::string_view text) const {
    // Under SQL Server 'AB ' and 'AB' get the same key; SQLite keeps the blank.
    if (!sqlite) {
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
    }
    const std::size_t start = key.size();
    key.append(text);
    if (sqlite || !caseInsensitive)
        return;
    // Whole characters: the second byte of a double-byte character is no letter.
    for (std::size_t i = start; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        if (gbk::isLeadByte(c))
            ++i;
        else if (c >= 'a' && c <= 'z')
            key[i] = static_cast<char>(c - 'a' + 'A');
    }
}

std::optional<long long> KeyRules::integerKey(const dbvalue::Value& stored) const {
    using Type = dbvalue::Value::Type;
    switch (stored.type) {
        case Type::Integer:
        case Type::Boolean:
            return stored.integer;
        // 3.0 gives 3; 3.5, infinities and NaN give none.
        case Type::Real:
            // 2^63 and beyond do not fit.
            if (std::isfinite(stored.real) && std::trunc(stored.real) == stored.real &&
                std::fabs(stored.real) < 9.2e18)
                return static_cast<long long>(stored.real);
            return std::nullopt;
        case Type::Text: {
            std::string_view text = stored.bytes;
            // ' 7 ' equals 7 under SQL Server, but under SQLite only '7' does.
            if (!sqlite) {
                while (!text.empty() && text.front() == ' ')
                    text.remove_prefix(1);
                while (!text.empty() && text.back() == ' ')
                    text.remove_suffix(1);
            }
            return integerText(text, sqlite);
        }
        default:
            return std::nullopt;
    }
}
