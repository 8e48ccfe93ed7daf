// The digit encoding of the stored user name and password.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "common/digitcode.h"
#include "common/gbk.h"

namespace {

TEST(DigitCode, EncodesFourDigitsPerByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"abc", "340334043407"}, {std::string("\0", 1), "0000"},
        {"\xFF", "7777"}, {"sa", "37073403"},
    };
    for (const auto& [bytes, digits] : cases) {
        EXPECT_EQ(encodeDigits(bytes), digits);
        EXPECT_EQ(decodeDigits(digits), bytes);
    }
}

TEST(DigitCode, RoundTripsAnyBytes) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string chinese = gbk::fromUnicode(QString::fromUtf8("图书馆管理员 李四"));
    for (const std::string& text : {all, chinese})
        EXPECT_EQ(decodeDigits(encodeDigits(text)), text);
}

TEST(DigitCode, DecodesAnyDigit) {
    struct Case {
        std::string digits;
        std::string bytes;
    };
    const Case cases[] = {
        // d div 2 per digit: 1 and 0 give 0, 2 and 3 give 1, 4 and 5 give 2, 6 and 7 give 3.
        {"1111", std::string("\0", 1)},
        {"2525", "\x66"},
        {"6666", "\xFF"},
        // 8 and 9 give 4, which spills into the next group; the byte keeps the low eight bits.
        {"0009", "\x04"},
        {"9999", "\x54"},
        {"9000", std::string("\0", 1)},
        {"34033404", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeDigits(c.digits), c.bytes) << c.digits;
}

TEST(DigitCode, LengthNotAMultipleOfFourDecodesToEmpty) {
    for (const char* digits : {"1", "9", "34033", "3403340", "x", "abcde"})
        EXPECT_EQ(decodeDigits(digits), "") << digits;
}

TEST(DigitCode, NonDigitThrows) {
    for (const char* digits :
         {"340a", "abcd", " 340", "3403340-", "\xD6\xD0\xCE\xC4", "\xEF\xBC\x91\x30"})
        EXPECT_THROW(decodeDigits(digits), DigitDecodeError) << digits;
}

}  // namespace
