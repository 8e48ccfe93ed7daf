// Name helpers on arbitrary bytes: no crash, no read out of bounds, and the role split always
// holds its separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/namehelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string stripped = StripBracketParts(text);
    if (stripped.size() > text.size() + 1)
        std::abort();
    if (SplitAuthorRole(text).find('|') == std::string::npos)
        std::abort();
    SplitAuthorRole(stripped);
    return 0;
}
