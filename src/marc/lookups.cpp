/*
 * Turns binding and currency codes into names through Lookups. Only trimmed, all-digit codes are
 * looked up, and a fixed GBK default stands in when a code is rejected or no row matches.
 */
#include "marc/lookups.h"

#include <string>

#include "common/gbk.h"

namespace {

bool isDigitCode(std::string_view code) {
    return !code.empty() && code.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string bindingNameOrDefault(Lookups& lookups, std::string_view bindingCode) {
    const std::string code = gbk::trimmed(bindingCode);
    std::optional<std::string> name;
    if (isDigitCode(code))
        name = lookups.bindingName(code);
    return name ? *name : std::string("\xC6\xBD\xD7\xB0");  // 平装
}

std::string currencyOrDefault(Lookups& lookups, std::string_view currencyCode) {
    const std::string code = gbk::trimmed(currencyCode);
    std::optional<std::string> currency;
    if (isDigitCode(code))
        currency = lookups.currency(code);
    // Only a found currency is trimmed; the default is returned as written.
    return currency ? gbk::trimmed(*currency) : std::string("\xA3\xA4");  // ￥
}
