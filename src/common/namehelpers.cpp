#include "common/namehelpers.h"

#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <utility>
#include <vector>

#include "common/gbk.h"

namespace {

std::string fromUtf8(const char* text) {
    return gbk::fromUnicode(QString::fromUtf8(text));
}

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Full-width brackets become ASCII ones; the title marks and angle marks become control bytes
// that never occur inside a GBK character, so the bracket walk can treat them as single bytes.
const Replacements& bracketReplacements() {
    static const Replacements replacements = {
        {fromUtf8("（"), "("},    {fromUtf8("［"), "["},    {fromUtf8("｛"), "{"},
        {fromUtf8("）"), ")"},    {fromUtf8("］"), "]"},    {fromUtf8("｝"), "}"},
        {fromUtf8("《"), "\x1C"}, {fromUtf8("》"), "\x1D"}, {fromUtf8("〈"), "\x1E"},
        {fromUtf8("〉"), "\x1F"},
    };
    return replacements;
}

const Replacements& nameSeparators() {
    static const Replacements replacements = {
        {".", ","}, {fromUtf8("．"), ","}, {fromUtf8("。"), ","}, {fromUtf8("·"), ","}};
    return replacements;
}

std::string applyAll(std::string text, const Replacements& replacements) {
    for (const auto& [from, to] : replacements)
        gbk::replaceAllIn(text, from, to);
    return text;
}

// A leading opening mark: the text inside up to and including the closing mark, or everything
// after the opening mark when it is never closed.
bool cutLeadingMarks(std::string& text, char open, char close) {
    if (text.empty() || text.front() != open)
        return false;
    const size_t closeAt = gbk::find(text, std::string_view(&close, 1), 1);
    text = closeAt == std::string::npos ? text.substr(1) : text.substr(1, closeAt);
    return true;
}

// Drops every opening bracket with everything up to and including the next closing one;
// pairs are not counted for nesting. A double-byte character is never a bracket.
std::string removePair(const std::string& text, char open, char close) {
    std::string out;
    out.reserve(text.size());
    bool keep = true;
    for (const std::string_view c : gbk::Chars(text)) {
        const bool single = c.size() == 1;
        if (single && c[0] == open)
            keep = false;
        if (keep)
            out.append(c);
        if (single && c[0] == close)
            keep = true;
    }
    return out;
}

std::string stripBracketParts(std::string_view argument) {
    std::string text = gbk::trimmed(argument);
    if (text.empty())
        return {};
    text = applyAll(std::move(text), bracketReplacements());

    bool leadingMarks = cutLeadingMarks(text, '\x1C', '\x1D');
    if (leadingMarks && text.empty())
        return {};
    leadingMarks = cutLeadingMarks(text, '\x1E', '\x1F') || leadingMarks;
    if (leadingMarks)
        text = applyAll(std::move(text), nameSeparators());

    static constexpr std::array<std::pair<char, char>, 5> kPairs = {{
        {'(', ')'},
        {'[', ']'},
        {'{', '}'},
        {'\x1C', '\x1D'},
        {'\x1E', '\x1F'},
    }};
    for (const auto& [open, close] : kPairs) {
        // Without the bracket's byte anywhere there is no bracket to drop and nothing to copy.
        if (text.find(open) != std::string::npos)
            text = removePair(text, open, close);
    }
    return text;
}

// One list per word length in bytes, longest first.
struct RoleList {
    size_t length;
    std::vector<std::string> words;  // each `length` bytes long
    size_t minimumText;  // the text must be at least this long for the word to be cut off
};

// The words of "|word|word|...|" (UTF-8) in GBK, split at the "|" characters. A tail is looked
// for among them, not in the text: a word of the list's length between two "|" is just one of
// its words.
std::vector<std::string> wordsOf(const char* utf8) {
    std::vector<std::string> words;
    const std::string text = fromUtf8(utf8);
    std::string word;
    for (const std::string_view c : gbk::Chars(text)) {
        if (c != "|") {
            word.append(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

const std::array<RoleList, 4>& roleLists() {
    static const std::array<RoleList, 4> lists = {{
        {8, wordsOf("|责任编辑|"), 8},
        {6, wordsOf("|编写组|总策划|总主编|"), 6},
        {4,
         wordsOf("|撰文|编文|绘画|插图|策划|编著|创作|编辑|注释|撰写|主编|著述|编选|选编|译注|"
                 "博士|辑校|校对|编写|编绘|原著|编译|改编|主讲|责编|注译|"),
         4},
        // A one-character word is only cut off a text of more than four bytes.
        {2, wordsOf("|译|著|编|等|绘|"), 5},
    }};
    return lists;
}

// Which tails of up to eight bytes start on a character: a tail that starts inside one is no
// word.
std::bitset<9> tailStarts(std::string_view text) {
    std::bitset<9> starts;
    const gbk::Chars chars(text);
    for (auto it = chars.begin(); it != chars.end(); ++it) {
        if (const std::size_t tail = text.size() - it.position(); tail < starts.size())
            starts.set(tail);
    }
    return starts;
}

}  // namespace

std::string StripBracketParts(std::string_view text) {
    try {
        return stripBracketParts(text);
    } catch (...) {
        return {};
    }
}

std::string SplitAuthorRole(std::string_view text) {
    const std::string_view s = gbk::trimmedView(text);
    const std::bitset<9> starts = tailStarts(s);
    for (const RoleList& list : roleLists()) {
        if (s.size() < list.minimumText || !starts[list.length])
            continue;
        const std::string_view tail = s.substr(s.size() - list.length);
        if (std::find(list.words.begin(), list.words.end(), tail) != list.words.end())
            return std::string(s.substr(0, s.size() - list.length)).append("|").append(tail);
    }
    return std::string(s).append("|");
}
