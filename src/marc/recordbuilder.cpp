#include "marc/recordbuilder.h"

#include "marc/lookups.h"

RecordBuilder::RecordBuilder(const ExportOptions& options, RunState& run, Lookups& lookups)
    : options_(options), run_(run), lookups_(lookups) {}

namespace {

// Beyond this many distinct tags and codes (odd stored data) keys are worked out every time.
constexpr std::size_t kOrderKeysKept = 4096;

}  // namespace

std::string RecordBuilder::GetMarcSubFieldOrder(std::string_view tag, std::string_view code) {
    if (tag.empty() || code.empty())
        return "999";
    question_.assign(std::to_string(tag.size())).append(":").append(tag).append(code);
    if (const auto known = orderKeys_.find(question_); known != orderKeys_.end())
        return known->second;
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
    if (orderKeys_.size() < kOrderKeysKept)
        orderKeys_.emplace(question_, key);
    return key;
}
