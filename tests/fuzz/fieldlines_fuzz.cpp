// Field lines from arbitrary input, one per input line. A line is added to the list as it is,
// unless its first byte asks for a merge: "+" with add-if-missing and replace, "-" with
// add-if-missing only (as the stored 020 $h is merged), "~" with replace only. The merge and the
// assembly never crash, and every record that fits ISO 2709 is consistent: leader, directory
// and data area agree on every length and position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "marc/assembly.h"
#include "marc/fieldlist.h"

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

long digits(std::string_view text) {
    long value = 0;
    for (const char c : text) {
        check(c >= '0' && c <= '9');
        value = value * 10 + (c - '0');
    }
    return value;
}

void checkRecord(const RecordParts& parts) {
    check(parts.leader.size() == 24);
    check(static_cast<long>(parts.directory.size()) == parts.directoryLength);
    check(static_cast<long>(parts.data.size()) == parts.dataLength);
    check(!parts.directory.empty() && parts.directory.back() == '\x1E');
    check((parts.directory.size() - 1) % 12 == 0);
    check(parts.leader.substr(10, 2) == "22" && parts.leader.substr(17) == "   450 ");
    if (!parts.fitsIso2709())
        return;  // the run leaves such a record out; its digits are cut
    check(digits(std::string_view(parts.leader).substr(0, 5)) == parts.recordLength());
    check(digits(std::string_view(parts.leader).substr(12, 5)) == parts.directoryLength + 24);
    long start = 0;
    for (std::size_t entry = 0; entry + 1 < parts.directory.size(); entry += 12) {
        const std::string_view e = std::string_view(parts.directory).substr(entry, 12);
        const long length = digits(e.substr(3, 4));
        check(digits(e.substr(7, 5)) == start);
        check(length >= 2 && length <= parts.longestField);
        check(parts.data[static_cast<std::size_t>(start + length - 1)] == '\x1E');
        start += length;
    }
    check(start == parts.dataLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FieldList list;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        const char mode = line.empty() ? '\0' : line.front();
        if (mode == '+' || mode == '-' || mode == '~') {
            line.remove_prefix(1);
            UpdateOneListItemValue(list, line, mode != '~', mode != '-');
        } else {
            list.add(std::string(line));
        }
    }
    RecordParts parts;
    DoAllFieldsValue(list, parts);
    if (!parts.failed())
        checkRecord(parts);
    return 0;
}
