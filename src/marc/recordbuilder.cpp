#include "marc/recordbuilder.h"

#include <cstdint>
#include <optional>

#include "marc/lookups.h"

RecordBuilder::RecordBuilder(const ExportOptions& options, RunState& run, Lookups& lookups)
    : options_(options), run_(run), lookups_(lookups) {}

namespace {

// Beyond this many distinct tags and codes (odd stored data) keys are worked out every time.
constexpr std::size_t kOrderKeysKept = 4096;

// The tag and code as one number, the tag's length with them so that no two pairs share one;
// none for a tag of more than six bytes or a code of more than one, whose keys are worked out
// every time (tags have three bytes and codes one wherever records are built).
std::optional<std::uint64_t> orderKeyIndex(std::string_view tag, std::string_view code) {
    if (tag.size() > 6 || code.size() != 1)
        return std::nullopt;
    std::uint64_t index = tag.size();
    for (const char c : tag)
        index = index << 8 | static_cast<unsigned char>(c);
    return index << 8 | static_cast<unsigned char>(code.front());
}

}  // namespace

std::string RecordBuilder::GetMarcSubFieldOrder(std::string_view tag, std::string_view code) {
    if (tag.empty() || code.empty())
        return "999";
    const std::optional<std::uint64_t> index = orderKeyIndex(tag, code);
    if (index) {
        if (const auto known = orderKeys_.find(*index); known != orderKeys_.end())
            return known->second;
    }
    std::string key = "99";
    if (const std::optional<long long> order = lookups_.fieldOrder(tag, code)) {
        // The order's last two digits. A negative order sorts first, as 0 does: its minus sign
        // in the key would move the subfield in front of its own header line and so into the
        // field before.
        const long long last = *order < 0 ? 0 : *order % 100;
        key[0] = static_cast<char>('0' + last / 10);
        key[1] = static_cast<char>('0' + last % 10);
    }
    const char first = code.front();
    if (first >= '0' && first <= '9')
        key += '2';
    else if (first >= 'A' && first <= 'Z')
        key += '1';
    else
        key += '0';
    if (index && orderKeys_.size() < kOrderKeysKept)
        orderKeys_.emplace(*index, key);
    return key;
}
