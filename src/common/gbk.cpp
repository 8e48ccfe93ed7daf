#include "common/gbk.h"

#include "common/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace gbk {

namespace {

// UTF-16 in the machine's byte order, so QString's buffer can be handed to iconv as it is.
constexpr const char* kUtf16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "UTF-16LE" : "UTF-16BE";

// One open conversion per direction and thread: opening a descriptor costs far more than
// converting a column, and the conversion runs for every column of every title.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns 0 when all input is used, else errno (EILSEQ or
    // EINVAL) with `in` on the offending input.
    int convert(char*& in, size_t& inLeft, char*& out, size_t& outLeft) {
        if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
            return errno;
        return 0;
    }

  private:
    iconv_t cd_;
};

Converter& toGbk() {
    thread_local Converter converter("GBK", kUtf16);
    return converter;
}

Converter& utf8ToGbk() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

Converter& fromGbk() {
    thread_local Converter converter(kUtf16, "GBK");
    return converter;
}

// glibc's GBK writes the euro sign as the single byte 0x80, which is no GBK character to strict
// readers: only ASCII and the two-byte characters are written, anything else becomes "?" as a
// character outside GBK does. A byte of 0x80 or more that opens no two-byte character is such a
// single byte.
bool isSingleHighByte(unsigned char byte) {
    return byte >= 0x80 && !isLeadByte(byte);
}

// The GBK bytes of every character of the Basic Multilingual Plane, each asked of iconv the first
// time it is met: a catalogue uses a few thousand distinct characters, and a look-up costs a
// fraction of an iconv call, which the conversion of every text column would otherwise pay.
class CharacterTable {
  public:
    CharacterTable() : entries_(0x10000) {}

    // Writes the GBK bytes of one well-formed UTF-8 character of two bytes or more (ASCII is
    // taken as it is) at `dest`, or "?"; returns the end of what it wrote.
    char* append(std::string_view character, char* dest) {
        if (character.size() == 4)  // beyond the plane: iconv decides every time
            return convert(character, dest);
        Entry& entry = entries_[codePoint(character)];
        if (entry.length == kUnknown) {
            char bytes[kMaxBytes];
            entry.length = static_cast<unsigned char>(convert(character, bytes) - bytes);
            std::copy(bytes, bytes + entry.length, entry.bytes);
        }
        // The character took two bytes or more, so there is room for two whatever its GBK
        // length: both are written at once.
        dest[0] = entry.bytes[0];
        dest[1] = entry.bytes[1];
        return dest + entry.length;
    }

  private:
    static constexpr unsigned char kUnknown = 0;
    static constexpr size_t kMaxBytes = 2;  // GBK has no longer character
    struct Entry {
        unsigned char length = kUnknown;
        char bytes[kMaxBytes] = {};
    };

    static size_t codePoint(std::string_view character) {
        const auto byte = [&character](size_t i) {
            return static_cast<unsigned char>(character[i]);
        };
        if (character.size() == 2)
            return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
        return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    }

    // The character through iconv: its GBK bytes, or "?" when GBK has none (or only a single
    // byte above 0x7F).
    static char* convert(std::string_view character, char* dest) {
        char* in = const_cast<char*>(character.data());
        size_t inLeft = character.size();
        char* out = dest;
        size_t outLeft = kMaxBytes;
        if (utf8ToGbk().convert(in, inLeft, out, outLeft) != 0 ||
            (out == dest + 1 && isSingleHighByte(static_cast<unsigned char>(*dest)))) {
            *dest = '?';
            return dest + 1;
        }
        return out;
    }

    std::vector<Entry> entries_;
};

CharacterTable& characterTable() {
    thread_local CharacterTable table;
    return table;
}

bool isControlOrBlank(unsigned char byte) {
    return byte <= 32;
}

// The recorder that listens on this thread, if any.
thread_local LossRecorder* listening = nullptr;

}  // namespace

LossRecorder::LossRecorder() : outer_(listening) {
    listening = this;
}

LossRecorder::~LossRecorder() {
    listening = outer_;
}

void LossRecorder::note(std::string_view originalUtf8, const std::string& converted) {
    // Nearly every text has no "?" at all.
    if (converted.find('?') == std::string::npos)
        return;
    if (std::count(converted.begin(), converted.end(), '?') >
        std::count(originalUtf8.begin(), originalUtf8.end(), '?'))
        note(QString::fromUtf8(originalUtf8.data(), qsizetype(originalUtf8.size())), converted);
}

void LossRecorder::note(const QString& original, const std::string& converted) {
    if (std::count(converted.begin(), converted.end(), '?') <= original.count(QLatin1Char('?')))
        return;
    LostText text{converted, {}};
    // Each character of the original became one byte (ASCII, or "?" when it was lost) or the two
    // of a GBK character; a pair of surrogates is one character.
    std::size_t at = 0;
    for (qsizetype i = 0; i < original.size() && at < converted.size(); ++i) {
        const char16_t unit = original[i].unicode();
        const bool pair = QChar::isHighSurrogate(unit) && i + 1 < original.size() &&
                          QChar::isLowSurrogate(original[i + 1].unicode());
        if (unit >= 0x80 && converted[at] == '?')
            text.lost.push_back({at, original.mid(i, pair ? 2 : 1)});
        if (pair)
            ++i;
        at += unit >= 0x80 ? charLength(converted, at) : 1;
    }
    losses_.push_back(std::move(text));
}

std::string fromUnicode(const QString& text) {
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    // A BMP character takes at most two GBK bytes and a surrogate pair becomes one "?".
    std::string out(static_cast<size_t>(size) * 2, '\0');
    qsizetype i = 0;
    for (; i < size && units[i] < 0x80; ++i)
        out[i] = static_cast<char>(units[i]);
    if (i == size) {
        out.resize(size);
        return out;
    }

    char* in = const_cast<char*>(reinterpret_cast<const char*>(units + i));
    size_t inLeft = static_cast<size_t>(size - i) * 2;
    char* dest = out.data() + i;
    size_t outLeft = out.size() - i;
    Converter& converter = toGbk();
    while (inLeft > 0) {
        const int error = converter.convert(in, inLeft, dest, outLeft);
        if (error == 0)
            break;
        if (error != EILSEQ && error != EINVAL)
            throw std::runtime_error("GBK conversion failed");
        *dest++ = '?';
        --outLeft;
        if (error == EINVAL)  // an unpaired high surrogate at the end
            break;
        const char16_t* unit = reinterpret_cast<const char16_t*>(in);
        const size_t skip =
            QChar::isHighSurrogate(unit[0]) && inLeft >= 4 && QChar::isLowSurrogate(unit[1]) ? 4
                                                                                             : 2;
        in += skip;
        inLeft -= skip;
    }
    out.resize(static_cast<size_t>(dest - out.data()));
    // iconv's output is whole characters: a byte that opens none stands alone.
    for (size_t at = static_cast<size_t>(i); at < out.size(); ++at) {
        const auto byte = static_cast<unsigned char>(out[at]);
        if (isLeadByte(byte))
            ++at;
        else if (isSingleHighByte(byte))
            out[at] = '?';
    }
    if (listening)
        listening->note(text, out);
    return out;
}

std::string fromUtf8(std::string_view text) {
    const size_t size = text.size();
    size_t i = 0;
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    if (i == size)
        return std::string(text);

    // A character takes at least as many UTF-8 bytes as GBK bytes (or one "?").
    std::string out(size, '\0');
    text.copy(out.data(), i);
    char* dest = out.data() + i;
    CharacterTable& table = characterTable();
    while (i < size) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            *dest++ = text[i++];
            continue;
        }
        const size_t length = utf8::charLength(text.substr(i));
        if (length == 0) {
            // Malformed input is rare enough to take the long way, which decides how it reads.
            return fromUnicode(QString::fromUtf8(text.data(), static_cast<qsizetype>(size)));
        }
        dest = table.append(text.substr(i, length), dest);
        i += length;
    }
    out.resize(static_cast<size_t>(dest - out.data()));
    if (listening)
        listening->note(text, out);
    return out;
}

QString toUnicode(std::string_view bytes) {
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(size));

    // Every GBK byte sequence gives at most one UTF-16 unit per byte.
    QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(out.data());
    for (size_t k = 0; k < i; ++k)
        units[k] = static_cast<unsigned char>(bytes[k]);

    char* in = const_cast<char*>(bytes.data() + i);
    size_t inLeft = size - i;
    char* dest = reinterpret_cast<char*>(units + i);
    size_t outLeft = (size - i) * 2;
    Converter& converter = fromGbk();
    while (inLeft > 0) {
        const int error = converter.convert(in, inLeft, dest, outLeft);
        if (error == 0)
            break;
        if (error != EILSEQ && error != EINVAL)
            throw std::runtime_error("GBK conversion failed");
        *reinterpret_cast<char16_t*>(dest) = QChar::ReplacementCharacter;
        dest += 2;
        outLeft -= 2;
        // A well-formed pair that GBK leaves unassigned is one character; anything else loses
        // only its first byte, so a following ASCII byte survives.
        const auto lead = static_cast<unsigned char>(in[0]);
        const size_t skip =
            inLeft >= 2 && isLeadByte(lead) && isTrailByte(static_cast<unsigned char>(in[1])) ? 2
                                                                                              : 1;
        in += skip;
        inLeft -= skip;
    }
    out.resize(static_cast<qsizetype>((dest - reinterpret_cast<char*>(units)) / 2));
    return out;
}

std::size_t characterCount(std::string_view text) {
    const Chars chars(text);
    return static_cast<std::size_t>(std::distance(chars.begin(), chars.end()));
}

std::string_view trimmedView(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isControlOrBlank(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isControlOrBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

std::size_t find(std::string_view text, std::string_view what, std::size_t from) {
    // A byte search finds the candidates; the walk by characters up to each decides whether it
    // starts on a character.
    const Chars chars(text, from);
    auto it = chars.begin();
    for (std::size_t candidate = text.find(what, from); candidate != std::string_view::npos;
         candidate = text.find(what, it.position())) {
        while (it != chars.end() && it.position() < candidate)
            ++it;
        if (it.position() == candidate)
            return candidate;
    }
    return std::string_view::npos;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // A whole-character match is a byte match too: without one there is nothing to walk.
    if (from.empty() || text.find(from) == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = find(text, from); at != std::string_view::npos;
         at = find(text, from, copied)) {
        out.append(text.substr(copied, at - copied)).append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

void replaceAllIn(std::string& text, std::string_view from, std::string_view to) {
    if (!from.empty() && text.find(from) != std::string::npos)
        text = replaceAll(text, from, to);
}

std::string upperAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const std::string_view c : Chars(text)) {
        if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z')
            out += static_cast<char>(c[0] - 'a' + 'A');
        else
            out.append(c);
    }
    return out;
}

}  // namespace gbk
