// Digit decoding of arbitrary stored text, and the round trip of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/digitcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string decoded = decodeDigits(text);
        if (text.size() % 4 != 0 && !decoded.empty())
            std::abort();
    } catch (const DigitDecodeError&) {
    }
    if (decodeDigits(encodeDigits(text)) != text)
        std::abort();
    return 0;
}
