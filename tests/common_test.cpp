// The GBK text layer, dates and money formatting.
#include <gtest/gtest.h>

#include <QString>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/gbk.h"
#include "common/localfile.h"
#include "common/money.h"
#include "common/textdate.h"

namespace {

std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(GbkConversion, UnicodeToGbkBytes) {
    struct Case {
        const char* utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"", ""},
        {"ISBN 7-02", "ISBN 7-02"},
        {"中文", "\xD6\xD0\xCE\xC4"},
        {"ab中", "ab\xD6\xD0"},
        {"·（》", "\xA1\xA4\xA3\xA8\xA1\xB7"},
        // Outside GBK: one "?" per character, a surrogate pair included.
        {"a😀b", "a?b"},
        {"𠀀", "?"},
        {"中😀😀文", "\xD6\xD0??\xCE\xC4"},
        // glibc has the euro sign as the single byte 0x80, which is no GBK character to strict
        // readers: only ASCII and two-byte characters are written.
        {"Ж\xE2\x82\xAC", "\xA7\xA8?"},
        {"\xE2\x82\xAC", "?"},
        {"中€文€", "\xD6\xD0?\xCE\xC4?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbk::fromUnicode(u(c.utf8)), c.gbk) << c.utf8;
        EXPECT_EQ(gbk::fromUtf8(c.utf8), c.gbk) << c.utf8;
    }
}

TEST(GbkConversion, UnpairedSurrogatesBecomeQuestionMarks) {
    QString highAtEnd = u("中");
    highAtEnd.append(QChar(0xD83D));
    EXPECT_EQ(gbk::fromUnicode(highAtEnd), "\xD6\xD0?");

    QString lowInMiddle = u("a");
    lowInMiddle.append(QChar(0xDE00)).append(u("中"));
    EXPECT_EQ(gbk::fromUnicode(lowInMiddle), "a?\xD6\xD0");

    QString highBeforeText = u("文");
    highBeforeText.append(QChar(0xD83D)).append(u("b"));
    EXPECT_EQ(gbk::fromUnicode(highBeforeText), "\xCE\xC4?b");
}

TEST(GbkConversion, GbkBytesToUnicode) {
    struct Case {
        std::string gbk;
        QString text;
    };
    const QChar bad = QChar::ReplacementCharacter;
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xD6\xD0\xCE\xC4", u("中文")},
        {"x\xA1\xA4y", u("x·y")},
        // A lead byte that is not followed by a trail byte loses only itself.
        {"a\x81 b", QString("a") + bad + " b"},
        {"\xD6\xD0\xD6", u("中") + bad},
        {"\xFF"
         "a",
         QString(bad) + "a"},
        // A well-formed but unassigned pair is one character.
        {"\xAA\xA1"
         "a",
         QString(bad) + "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gbk::toUnicode(c.gbk), c.text) << c.text.toStdString();
}

TEST(GbkConversion, LongMixedTextRoundTrips) {
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += u("第") + QString::number(i) + u("卷，红楼梦 (ISBN) ");
    const std::string bytes = gbk::fromUnicode(text);
    EXPECT_EQ(gbk::toUnicode(bytes), text);
    EXPECT_EQ(gbk::fromUnicode(gbk::toUnicode(bytes)), bytes);
}

TEST(GbkTrim, RemovesCodesUpTo32AtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\r\n\x01", ""},
        {"  abc ", "abc"},
        {std::string("\0a b\x1F", 5), "a b"},
        {" \xD6\xD0 \xCE\xC4\n", "\xD6\xD0 \xCE\xC4"},
        {"\x7F"
         "a\x7F",
         "\x7F"
         "a\x7F"},
        {"\xA1\xA1"
         "a",
         "\xA1\xA1"
         "a"},  // the full-width blank is a character, not a blank
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(gbk::trimmed(text), expected) << text;
}

TEST(GbkTrim, UnicodeTrimKeepsTheFullWidthBlank) {
    EXPECT_EQ(gbk::trimmed(u("\t 中文 \r\n")), u("中文"));
    EXPECT_EQ(gbk::trimmed(u("\u3000中\u3000 ")), u("\u3000中\u3000"));
    EXPECT_EQ(gbk::trimmed(u("\u00A0x")), u("\u00A0x"));
    EXPECT_EQ(gbk::trimmed(u(" \x01 ")), QString());
}

TEST(GbkReplace, MatchesWholeCharactersOnly) {
    struct Case {
        std::string text, from, to, expected;
    };
    // 誟 is D5 5B and 亅 is 81 7C: their second bytes look like "[" and "|". 埃 (B0 A3) followed
    // by ā (A8 A1) holds the bytes of "（" (A3 A8) across the two characters.
    const Case cases[] = {
        {g("誟[a["), "[", "(", g("誟(a(")},
        {g("亅|"), "|", "/", g("亅/")},
        {g("埃ā"), g("（"), "(", g("埃ā")},
        {g("（美）约翰"), g("（"), "(", g("(美）约翰")},
        {"a,b,,c", ",", "\xA3\xAC",
         "a\xA3\xAC"
         "b\xA3\xAC\xA3\xAC"
         "c"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},
        {"abc", "abcd", "x", "abc"},
        // A lone lead byte at the end is one character and is not read past.
        {std::string("x\xD6"), "x", "y", std::string("y\xD6")},
        {std::string("\xD6"), "\xD6", "z", "z"},
        // ... nor does it take the comma after it for its second byte.
        {std::string("\xD6,"), ",", "\xA3\xAC", std::string("\xD6\xA3\xAC")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gbk::replaceAll(c.text, c.from, c.to), c.expected)
            << gbk::toUnicode(c.text).toStdString();
}

TEST(GbkUpper, TurnsOnlySingleByteLetters) {
    // 乥 is 81 62 ("b" as its second byte), 產 AE 61 ("a"), 憐 91 7A ("z").
    EXPECT_EQ(gbk::upperAscii("ab-z09" + g("中") + "q"), "AB-Z09" + g("中") + "Q");
    EXPECT_EQ(gbk::upperAscii(g("乥b")), g("乥B"));
    EXPECT_EQ(gbk::upperAscii(g("產a憐z")), g("產A憐Z"));
    EXPECT_EQ(gbk::upperAscii(""), "");
    EXPECT_EQ(gbk::upperAscii("a\x81"), "A\x81");
}

TEST(GbkChars, WalksWholeCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> chars;
    };
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {g("東a"), {g("東"), "a"}},
        // A lead byte takes only a byte that can close a character with it; a lone lead byte is
        // a character of its own and never swallows the ASCII byte after it.
        {"\x81,\x81\x7F\xD6", {"\x81", ",", "\x81", "\x7F", "\xD6"}},
        {"\x81\x40\xFE\xFE", {"\x81\x40", "\xFE\xFE"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> chars;
        for (const std::string_view ch : gbk::Chars(c.text))
            chars.emplace_back(ch);
        EXPECT_EQ(chars, c.chars) << gbk::toUnicode(c.text).toStdString();
    }
}

TEST(GbkFind, MatchesOnlyAtCharacterBoundaries) {
    struct Case {
        std::string text, what;
        std::size_t from, expected;
    };
    const std::size_t none = std::string_view::npos;
    // 東 is 96 7C ("|" as its second byte); 啊 (B0 A1) followed by ぁ (A4 A1) holds the bytes of
    // "·" (A1 A4) across the two characters.
    const Case cases[] = {
        {g("東方|著"), "|", 0, 4},    {g("東"), "|", 0, none}, {g("啊ぁ·"), g("·"), 0, 4},
        {g("啊ぁ"), g("·"), 0, none}, {"a/b/c", "/", 2, 3},    {"abc", "", 1, 1},
        {"abc", "x", 9, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gbk::find(c.text, c.what, c.from), c.expected)
            << gbk::toUnicode(c.text).toStdString();
}

TEST(TextDate, ZeroDateAndFormats) {
    EXPECT_EQ(textdate::zeroDate(), QDate(1899, 12, 30));
    EXPECT_EQ(textdate::zeroDateTime().date(), QDate(1899, 12, 30));
    EXPECT_EQ(textdate::zeroDateTime().time(), QTime(0, 0));

    struct Case {
        QDate date;
        const char* ymd;
        const char* iso;
    };
    const Case cases[] = {
        {QDate(2024, 6, 7), "20240607", "2024-06-07"},
        {QDate(1999, 12, 31), "19991231", "1999-12-31"},
        {QDate(1899, 12, 30), "18991230", "1899-12-30"},
        {QDate(812, 1, 2), "08120102", "0812-01-02"},
        {QDate(10000, 1, 2), "100000102", "10000-01-02"},
        {QDate(-44, 3, 15), "-0440315", "-044-03-15"},
        // A missing date reads as the zero date.
        {QDate(), "18991230", "1899-12-30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textdate::ymd(c.date), c.ymd);
        EXPECT_EQ(textdate::isoDate(c.date), c.iso);
    }
    // Today, asked again and again, is the clock's today.
    for (int i = 0; i < 3; ++i) {
        const std::string before = textdate::ymd(QDate::currentDate());
        const std::string today = textdate::todayYmd();
        const std::string after = textdate::ymd(QDate::currentDate());
        EXPECT_TRUE(today == before || today == after) << today;
    }
}

// File names are bytes: a name that is no UTF-8 comes back byte for byte, and is never taken for
// the name its text would show (each stray byte shown as U+FFFD, EF BF BD in UTF-8).
TEST(LocalFileNames, ComeBackAsTheBytesGiven) {
    const std::string names[] = {
        "Book.iso",
        "\xE4\xB9\xA6.iso",      // 书
        "\xFE.iso",              // a byte that opens no UTF-8 character
        "\xEF\xBF\xBD.iso",      // U+FFFD itself
        "\xD6\xD0\xCE\xC4.iso",  // GBK
        "\xED\xA0\x80",          // a surrogate written as UTF-8
        "\xF0\x9F\x98\x80\x80",  // a character beyond the plane, a stray byte after it
        "a\xE4\xB9",             // a character cut short
    };
    for (const std::string& name : names) {
        const QByteArray bytes = QByteArray::fromStdString(name);
        EXPECT_EQ(localfile::encodeName(localfile::decodeName(bytes)), bytes) << name;
    }
    EXPECT_EQ(localfile::decodeName(QByteArrayView("\xE4\xB9\xA6.iso")), u("书.iso"));
    EXPECT_NE(localfile::decodeName(QByteArrayView("\xFE.iso")),
              localfile::decodeName(QByteArrayView("\xEF\xBF\xBD.iso")));
    EXPECT_EQ(localfile::encodeName(u("书😀")), QByteArray("\xE4\xB9\xA6\xF0\x9F\x98\x80"));
}

TEST(Money, RoundsAsAPersonReadsTheStoredValue) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2.675, "2.68"},
        {12.345, "12.35"},
        {25, "25.00"},
        {0, "0.00"},
        {-0.0, "0.00"},
        {1.005, "1.01"},
        {0.125, "0.13"},
        {0.124999, "0.12"},
        {-2.675, "-2.68"},
        {-12.5, "-12.50"},
        {1e9 + 0.005, "1000000000.01"},
        {0.1 + 0.2, "0.30"},
        {0.005, "0.01"},
        {0.0049, "0.00"},
        {-0.004, "0.00"},
        {9.995, "10.00"},
        {99.999, "100.00"},
        {0.05, "0.05"},
        {123456789012.345, "123456789012.35"},
        {1e20, "100000000000000000000.00"},
        {1e-300, "0.00"},
        {std::numeric_limits<double>::infinity(), "0.00"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatMoney(c.value), c.text) << c.value;
}

}  // namespace
