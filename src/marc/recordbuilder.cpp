#include "marc/recordbuilder.h"

#include "marc/lookups.h"

RecordBuilder::RecordBuilder(const ExportOptions& options, RunState& run, Lookups& lookups)
    : options_(options), run_(run), lookups_(lookups) {}

std::string RecordBuilder::GetMarcSubFieldOrder(std::string_view tag, std::string_view code) {
    if (tag.empty() || code.empty())
        return "999";
    std::string key = "99";
    if (const std::optional<long long> order = lookups_.fieldOrder(tag, code)) {
        // A negative order sorts first, as 0 does: its minus sign in the key would move the
        // subfield in front of its own header line and so into the field before.
        const std::string digits = "00" + std::to_string(*order < 0 ? 0 : *order);
        key = digits.substr(digits.size() - 2);
    }
    const char first = code.front();
    if (first >= '0' && first <= '9')
        key += '2';
    else if (first >= 'A' && first <= 'Z')
        key += '1';
    else
        key += '0';
    return key;
}
