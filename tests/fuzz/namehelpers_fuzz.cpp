// Name helpers on arbitrary bytes: no crash, no read out of bounds, and the role split always
// holds its separator. Whole GBK text stays whole: no bracket walk or role split leaves half a
// character behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/namehelpers.h"
#include "support/iso2709check.h"

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string stripped = StripBracketParts(text);
    check(stripped.size() <= text.size() + 1);
    const std::string split = SplitAuthorRole(text);
    check(split.find('|') != std::string::npos);
    const std::string splitStripped = SplitAuthorRole(stripped);
    if (isStrictGbk(text)) {
        // The role word is the whole text after the last "|" the split added.
        const std::size_t bar = splitStripped.rfind('|');
        check(isStrictGbk(stripped));
        check(isStrictGbk(splitStripped.substr(0, bar)));
        check(isStrictGbk(splitStripped.substr(bar + 1)));
    }
    return 0;
}
