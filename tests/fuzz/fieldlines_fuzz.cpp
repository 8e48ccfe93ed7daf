// Field lines from arbitrary input (one line per input line; lines marked with a leading "+"
// are merged instead of added): the merge and the assembly never crash, and the record parts
// always agree with their own counters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "marc/assembly.h"
#include "marc/fieldlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FieldList list;
    while (!input.empty()) {
        const size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (!line.empty() && line.front() == '+') {
            line.remove_prefix(1);
            UpdateOneListItemValue(list, line, line.size() % 2 == 0, line.size() % 3 != 0);
        } else {
            list.add(std::string(line));
        }
    }
    RecordParts parts;
    DoAllFieldsValue(list, parts);
    if (parts.failed()) return 0;
    if (parts.leader.size() != 24) std::abort();
    if (static_cast<long>(parts.directory.size()) != parts.directoryLength) std::abort();
    if (static_cast<long>(parts.data.size()) != parts.dataLength) std::abort();
    if (parts.directory.empty() || parts.directory.back() != '\x1E') std::abort();
    return 0;
}
