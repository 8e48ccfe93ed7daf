#include "marc/recordbuilder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "marc/lookups.h"

namespace {

// Beyond this many distinct tags and codes (odd stored data) keys are worked out every time.
constexpr std::size_t kOrderKeysKept = 4096;
// The table of known keys is at most half full.
constexpr int kOrderKeySlotBits = 13;
static_assert(std::size_t(1) << kOrderKeySlotBits >= 2 * kOrderKeysKept);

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

RecordBuilder::RecordBuilder(const ExportOptions& options, Lookups& lookups)
    : options_(options), lookups_(lookups), orderKeys_(std::size_t(1) << kOrderKeySlotBits) {}

std::string RecordBuilder::GetMarcSubFieldOrder(std::string_view tag, std::string_view code) {
    if (tag.empty() || code.empty())
        return "999";
    const std::optional<std::uint64_t> index = orderKeyIndex(tag, code);
    KnownOrderKey* slot = nullptr;
    if (index) {
        const std::size_t mask = orderKeys_.size() - 1;
        // Fibonacci hashing spreads the numbers, which differ in their last bytes only.
        std::size_t at = (*index * 0x9E3779B97F4A7C15ull) >> (64 - kOrderKeySlotBits);
        while (orderKeys_[at].index != 0 && orderKeys_[at].index != *index)
            at = (at + 1) & mask;
        slot = &orderKeys_[at];
        if (slot->index == *index)
            return std::string(slot->key.data(), slot->key.size());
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
    if (slot && orderKeyCount_ < kOrderKeysKept) {
        slot->index = *index;
        std::copy(key.begin(), key.end(), slot->key.begin());
        ++orderKeyCount_;
    }
    return key;
}
