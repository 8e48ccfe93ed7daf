#include "marc/recordtext.h"

#include <algorithm>
#include <string_view>

#include "common/gbk.h"
#include "marc/assembly.h"

namespace {

constexpr std::string_view kUnicodeCharset = "50  ";
constexpr std::size_t kCharsetPosition = 26;

char asciiOrBlank(char c) {
    return c >= 0x20 && c <= 0x7E ? c : ' ';
}

std::string asciiOrBlanks(std::string_view text, std::size_t width) {
    std::string out(width, ' ');
    for (std::size_t i = 0; i < width && i < text.size(); ++i)
        out[i] = asciiOrBlank(text[i]);
    return out;
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The end of the field body that starts at `start`: its field terminator, or the end of the data.
std::size_t bodyEnd(std::string_view data, std::size_t start) {
    return std::min(data.find(kFieldTerminator, start), data.size());
}

// 100 $a is coded data; its positions are only rewritten where they are plain ASCII.
void markCharset(std::string& data, std::size_t value, std::size_t end) {
    const std::size_t charsetEnd = value + kCharsetPosition + kUnicodeCharset.size();
    if (charsetEnd <= end && isAscii(std::string_view(data).substr(value, charsetEnd - value)))
        data.replace(value + kCharsetPosition, kUnicodeCharset.size(), kUnicodeCharset);
}

// Makes the GBK data area ready to be converted in one piece. Line breaks become blanks, as in
// the GBK form (CR and LF are never part of a double-byte character, whose second byte is 0x40
// or above). In data fields the indicators and subfield codes keep printable ASCII only, so the
// conversion cannot join them to the bytes after them. A Unicode form's 100 $a says so.
void prepare(std::string& data, const std::vector<std::string>& tags, CharsetMark mark) {
    for (char& c : data) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    std::size_t start = 0;
    for (const std::string& tag : tags) {
        const std::size_t end = bodyEnd(data, start);
        if (tag >= "010") {
            for (std::size_t i = start; i < start + 2 && i < end; ++i)
                data[i] = asciiOrBlank(data[i]);
            for (std::size_t i = data.find(kSubfieldDelimiter, start + 2);
                 i != std::string::npos && i + 1 < end; i = data.find(kSubfieldDelimiter, i + 1)) {
                if (data[i + 1] == kSubfieldDelimiter)
                    continue;
                data[i + 1] = asciiOrBlank(data[i + 1]);
                if (mark == CharsetMark::Unicode && tag == "100" && data[i + 1] == 'a')
                    markCharset(data, i + 2, std::min(data.find(kSubfieldDelimiter, i + 1), end));
            }
        }
        start = end + 1;
    }
}

// GBK to UTF-8; the field terminators and subfield delimiters stay where they are, since a
// broken double-byte character never takes a byte below 0x40 with it.
std::string utf8Text(const std::string& gbkText) {
    // A record of ASCII only reads the same in both.
    if (isAscii(gbkText))
        return gbkText;
    return gbk::toUnicode(gbkText).toUtf8().toStdString();
}

void splitSubfields(TextField& field, std::string_view body) {
    field.indicators = asciiOrBlanks(body, 2);
    // The assembly starts every subfield with the delimiter right after the indicators.
    std::size_t start = body.find(kSubfieldDelimiter, 2);
    while (start != std::string_view::npos) {
        const std::size_t end = body.find(kSubfieldDelimiter, start + 1);
        const std::string_view piece =
            body.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        TextSubfield& subfield = field.subfields.emplace_back();
        if (!piece.empty()) {
            subfield.code = piece[0];
            subfield.value.assign(piece.substr(1));
        }
        start = end;
    }
}

}  // namespace

TextRecord recordText(const RecordParts& parts, CharsetMark mark) {
    TextRecord record;
    record.leader = asciiOrBlanks(parts.leader, 24);
    std::vector<std::string> tags;
    for (std::size_t entry = 0; entry + 12 <= parts.directory.size(); entry += 12)
        tags.push_back(asciiOrBlanks(std::string_view(parts.directory).substr(entry, 3), 3));

    std::string data = parts.data;
    prepare(data, tags, mark);
    const std::string text = utf8Text(data);

    record.fields.reserve(tags.size());
    std::size_t start = 0;
    for (std::string& tag : tags) {
        const std::size_t end = bodyEnd(text, start);
        const std::string_view body =
            start < end ? std::string_view(text).substr(start, end - start) : std::string_view();
        start = end + 1;
        TextField& field = record.fields.emplace_back();
        field.tag = std::move(tag);
        if (field.isControl())
            field.data.assign(body);
        else
            splitSubfields(field, body);
    }
    return record;
}

namespace {

long bodyLength(const TextField& field) {
    if (field.isControl())
        return long(field.data.size());
    long length = 2;
    for (const TextSubfield& subfield : field.subfields)
        length += 2 + long(subfield.value.size());
    return length;
}

std::string fiveDigits(long value) {
    if (value > 99999)
        return "00000";
    std::string digits = std::to_string(value);
    digits.insert(0, 5 - digits.size(), '0');
    return digits;
}

}  // namespace

Iso2709Size iso2709Size(const TextRecord& record) {
    Iso2709Size size;
    size.baseAddress = 24 + 12 * long(record.fields.size()) + 1;
    long dataLength = 0;
    for (const TextField& field : record.fields) {
        const long length = bodyLength(field) + 1;
        dataLength += length;
        size.longestField = std::max(size.longestField, length);
    }
    size.recordLength = size.baseAddress + dataLength + 1;
    return size;
}

std::string fieldBody(const TextField& field) {
    if (field.isControl())
        return field.data;
    std::string body;
    body.reserve(std::size_t(bodyLength(field)));
    body += field.indicators;
    for (const TextSubfield& subfield : field.subfields) {
        body += kSubfieldDelimiter;
        body += subfield.code;
        body += subfield.value;
    }
    return body;
}

std::string visibleText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        // U+2400 + the byte, U+2421 for DEL: three UTF-8 bytes E2 90 xx.
        const unsigned symbol = byte == 0x7F ? 0x21 : byte;
        out += '\xE2';
        out += static_cast<char>(0x90 + (symbol >> 6));
        out += static_cast<char>(0x80 + (symbol & 0x3F));
    }
    return out;
}

std::string leaderFor(const TextRecord& record, const Iso2709Size& size) {
    std::string leader = record.leader;
    leader.replace(0, 5, fiveDigits(size.recordLength));
    leader.replace(12, 5, fiveDigits(size.baseAddress));
    return leader;
}
