// The name helpers on responsibility statements.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "common/gbk.h"
#include "common/namehelpers.h"

namespace {

std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

std::string shown(const std::string& bytes) {
    return gbk::toUnicode(bytes).toStdString();
}

struct Case {
    std::string text;
    std::string expected;
};

TEST(StripBracketParts, RemovesBracketedParts) {
    const Case cases[] = {
        {g("（美）约翰著"), g("约翰著")},
        {g("[英]威尔斯著"), g("威尔斯著")},
        {g("［英］威尔斯著"), g("威尔斯著")},
        {g("张三(主编)"), g("张三")},
        {g("张三｛编｝李四"), g("张三李四")},
        {g("  (日)村上春树 著 "), g("村上春树 著")},
        // An unclosed opening bracket removes everything after it; a lone closing one stays.
        {g("张三(美"), g("张三")},
        {g("张三)著"), g("张三)著")},
        // Brackets of one kind are not balanced.
        {"a(b(x)y)z", "ay)z"},
        {"a[b]c(d)e{f}g", "aceg"},
        // Title marks inside the text are removed like brackets.
        {g("张三《红楼梦》研究"), g("张三研究")},
        {g("张三〈注〉"), g("张三")},
        // A middle dot or full stop outside leading marks stays.
        {g("约翰·史密斯"), g("约翰·史密斯")},
        {g("J.K.罗琳"), g("J.K.罗琳")},
        {"", ""},
        {" \t\r\n ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripBracketParts(c.text), c.expected) << shown(c.text);
}

TEST(StripBracketParts, LeadingTitleMarksKeepTheInsideAndTheClosingMark) {
    const Case cases[] = {
        {g("《红楼梦》研究组编"), g("红楼梦") + "\x1D"},
        {g("《红楼梦"), g("红楼梦")},
        {g("〈约翰·史密斯〉"), g("约翰,史密斯") + "\x1F"},
        {g("《张三．李四。王五》"), g("张三,李四,王五") + "\x1D"},
        {g("《》"), "\x1D"},
        // The angle marks are looked at after the title marks have been cut.
        {g("《〈约翰·史密斯〉》"), g("约翰,史密斯") + "\x1F"},
        {g("《〈约翰"), g("约翰")},
        // Nothing is left of a lone opening mark.
        {g("《"), ""},
        {g("  《 "), ""},
        {g("〈"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripBracketParts(c.text), c.expected) << shown(c.text);
}

TEST(StripBracketParts, ADoubleByteCharacterIsNeverABracket) {
    // The second bytes of these characters look like brackets: 調 D5 7B "{", 誡 D5 5D "]",
    // 誟 D5 5B "[", 嘯 87 5B "[", 倉 82 7D "}", 廬 8F 5D "]"; 乥 81 62 and 和珅 (珅 AB 7C)
    // hold no bracket byte but stand next to real brackets.
    const Case cases[] = {
        {g("张三調查"), g("张三調查")},
        {g("[英]誡著"), g("誡著")},
        {g("张三誟英]著"), g("张三誟英]著")},
        {g("王嘯著"), g("王嘯著")},
        {g("東方億著"), g("東方億著")},
        {g("[清]和珅著"), g("和珅著")},
        {g("乥{x}編"), g("乥編")},
        {g("{倉x}y"), "y"},
        {g("(美)倉廬(英)著"), g("倉廬著")},
        // 埃ā holds the bytes of "（" (A3 A8) across two characters: no replacement.
        {g("埃ā"), g("埃ā")},
        {g("约翰著"), g("约翰著")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripBracketParts(c.text), c.expected) << shown(c.text);
}

TEST(StripBracketParts, LoneLeadByteAtTheEnd) {
    EXPECT_EQ(StripBracketParts("a(b)\xA3"), "a\xA3");
    EXPECT_EQ(StripBracketParts("\xA1"), "\xA1");
    EXPECT_EQ(StripBracketParts("\x1C"), "");
}

TEST(SplitAuthorRole, SplitsTheRoleWordOffTheEnd) {
    const Case cases[] = {
        {g("老舍著"), g("老舍|著")},
        {g("张三等"), g("张三|等")},
        {g("  李四译 \t"), g("李四|译")},
        {g("张三绘"), g("张三|绘")},
        {g("张三主编"), g("张三|主编")},
        {g("张三编著"), g("张三|编著")},
        {g("张三总主编"), g("张三|总主编")},
        {g("张三编写组"), g("张三|编写组")},
        {g("张三责任编辑"), g("张三|责任编辑")},
        {g("张三注译"), g("张三|注译")},
        // A role word may make up the whole text.
        {g("主编"), g("|主编")},
        {g("总策划"), g("|总策划")},
        {g("责任编辑"), g("|责任编辑")},
        // A one-character word is only cut off a text of more than four bytes.
        {g("张著"), g("张著|")},
        {g("著"), g("著|")},
        {"ab" + g("著"), "ab" + g("著|")},
        {"abc" + g("著"), "abc" + g("|著")},
        {"John Smith", "John Smith|"},
        {"", "|"},
        {"   ", "|"},
        // Only the very end is looked at; the name part is left as it is.
        {g("张三 李四主编"), g("张三 李四|主编")},
        {g("张三 主编"), g("张三 |主编")},
        {g("主编张三"), g("主编张三|")},
        {g("张三编辑部"), g("张三编辑部|")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitAuthorRole(c.text), c.expected) << shown(c.text);
}

TEST(SplitAuthorRole, CutsOnlyAtACharacterBoundary) {
    // The second bytes of 東 (96 7C), 億 (83 7C) and 珅 (AB 7C) look like the separator "|",
    // and 嘯 (87 5B) like "[": the split still comes right before the role word.
    const Case cases[] = {
        {g("東方億著"), g("東方億|著")},
        {g("王嘯著"), g("王嘯|著")},
        {g("和珅著"), g("和珅|著")},
        {g("乥編"), g("乥編|")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitAuthorRole(c.text), c.expected) << shown(c.text);

    // Only a tail that starts on a character and is a whole listed word is found.
    const std::string zhu = g("著");
    EXPECT_EQ(SplitAuthorRole("abc" + zhu.substr(1)), "abc" + zhu.substr(1) + "|");
    EXPECT_EQ(SplitAuthorRole("ab|" + zhu), "ab|" + g("|著"));
    // B1 D6 is one character and F8 a lone lead byte: the last two bytes spell 著 (D6 F8) across
    // them, which is no role word.
    EXPECT_EQ(SplitAuthorRole("ab\xB1\xD6\xF8"), "ab\xB1\xD6\xF8|");
    EXPECT_EQ(SplitAuthorRole("abc|"), "abc||");
    EXPECT_EQ(SplitAuthorRole("a\xD6"), "a\xD6|");
}

}  // namespace
