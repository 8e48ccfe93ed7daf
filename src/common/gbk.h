#pragma once

// GBK (code page 936) text: every record byte, length and position counts GBK bytes, so text
// is kept as GBK bytes in std::string and converted to Unicode only at the edges.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "common/gbkchars.h"

namespace gbk {

// Unicode to GBK bytes: ASCII and GBK's two-byte characters; any other character becomes "?" (also
// the euro sign, which glibc would write as the single byte 0x80 that strict readers refuse).
std::string fromUnicode(const QString& text);
// UTF-8 to GBK bytes without going through QString, with the same result as
// fromUnicode(QString::fromUtf8(text)): a character outside GBK becomes "?", and malformed UTF-8
// reads as QString::fromUtf8 reads it.
std::string fromUtf8(std::string_view text);
// A character that GBK does not have, and the "?" it became.
struct LostCharacter {
    std::size_t position;  // of the "?" in the converted text
    QString character;
};

// A text that lost characters in the conversion to GBK.
struct LostText {
    std::string converted;  // GBK, with "?" for each lost character
    std::vector<LostCharacter> lost;
};

// Notes every text that fromUnicode or fromUtf8 convert with a loss on this thread while it
// exists (the record check names the fields that hold them). The conversions pay nothing for it
// when no recorder listens, and count the "?" of a text only when one does.
class LossRecorder {
  public:
    LossRecorder();
    ~LossRecorder();
    LossRecorder(const LossRecorder&) = delete;
    LossRecorder& operator=(const LossRecorder&) = delete;

    const std::vector<LostText>& losses() const { return losses_; }
    // Notes `converted` when it holds more "?" than `original`.
    void note(const QString& original, const std::string& converted);
    void note(std::string_view originalUtf8, const std::string& converted);

  private:
    LossRecorder* outer_;
    std::vector<LostText> losses_;
};

// GBK bytes to Unicode; a byte sequence that is not GBK becomes U+FFFD.
QString toUnicode(std::string_view bytes);

// The number of characters: a lead byte and the byte that closes it count as one.
std::size_t characterCount(std::string_view text);

// Leading and trailing bytes with codes 0 to 32 removed.
std::string trimmed(std::string_view text);
// The same as a part of `text`, without a copy.
std::string_view trimmedView(std::string_view text);

// The same for Unicode text: leading and trailing characters with codes 0 to 32 removed (unlike
// QString::trimmed, which also removes other Unicode spaces such as the full-width blank).
QString trimmed(const QString& text);

// The position of the first occurrence of `what` that starts on a character boundary at or
// after `from` (itself a boundary), or npos: a match never starts on the second byte of a
// double-byte character.
std::size_t find(std::string_view text, std::string_view what, std::size_t from = 0);

// Every occurrence of `from` replaced by `to`, matching whole characters only.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// The same on `text` itself, which is not copied when nothing matches.
void replaceAllIn(std::string& text, std::string_view from, std::string_view to);

// Single-byte 'a'..'z' turned into 'A'..'Z'; everything else unchanged, the second bytes of
// double-byte characters included.
std::string upperAscii(std::string_view text);

}  // namespace gbk
