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

// GBK text to UTF-8, line breaks turned into blanks as in the GBK form. CR and LF are never part
// of a double-byte character (second bytes start at 0x40), so the bytes can be replaced first.
std::string utf8Text(std::string_view gbkText) {
    std::string text(gbkText);
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return gbk::toUnicode(text).toUtf8().toStdString();
}

// Converts the pieces between subfield delimiters one by one, so a lone first byte of a
// double-byte character at the end of a piece cannot take the delimiter with it.
std::string utf8Pieces(std::string_view gbkText) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = gbkText.find(kSubfieldDelimiter, start)) != std::string_view::npos;
         start = end + 1) {
        out += utf8Text(gbkText.substr(start, end - start));
        out += kSubfieldDelimiter;
    }
    out += utf8Text(gbkText.substr(start));
    return out;
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// 100 $a is coded data; its positions are only rewritten where they are plain ASCII.
void markCharset(std::string& value) {
    const std::size_t end = kCharsetPosition + kUnicodeCharset.size();
    if (value.size() >= end && isAscii(std::string_view(value).substr(0, end)))
        value.replace(kCharsetPosition, kUnicodeCharset.size(), kUnicodeCharset);
}

TextField dataField(std::string tag, std::string_view body, CharsetMark mark) {
    TextField field;
    field.tag = std::move(tag);
    field.indicators = asciiOrBlanks(body, 2);
    // The assembly starts every subfield with the delimiter right after the indicators.
    std::size_t start = body.find(kSubfieldDelimiter, 2);
    while (start != std::string_view::npos) {
        const std::size_t end = body.find(kSubfieldDelimiter, start + 1);
        const std::string_view piece =
            body.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        TextSubfield subfield;
        if (!piece.empty()) {
            subfield.code = asciiOrBlank(piece[0]);
            subfield.value = utf8Text(piece.substr(1));
        }
        if (mark == CharsetMark::Unicode && field.tag == "100" && subfield.code == 'a')
            markCharset(subfield.value);
        field.subfields.push_back(std::move(subfield));
        start = end;
    }
    return field;
}

}  // namespace

TextRecord recordText(const RecordParts& parts, CharsetMark mark) {
    TextRecord record;
    record.leader = asciiOrBlanks(parts.leader, 24);
    const std::string_view directory(parts.directory);
    const std::string_view data(parts.data);
    std::size_t position = 0;
    for (std::size_t entry = 0; entry + 12 <= directory.size(); entry += 12) {
        std::string tag = asciiOrBlanks(directory.substr(entry, 3), 3);
        const std::size_t end = data.find(kFieldTerminator, position);
        const std::string_view body =
            position < data.size() ? data.substr(position, end - position) : std::string_view();
        position = end == std::string_view::npos ? data.size() : end + 1;
        if (tag < "010") {
            TextField field;
            field.tag = std::move(tag);
            field.data = utf8Pieces(body);
            record.fields.push_back(std::move(field));
        } else {
            record.fields.push_back(dataField(std::move(tag), body, mark));
        }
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

std::string leaderFor(const TextRecord& record, const Iso2709Size& size) {
    std::string leader = record.leader;
    leader.replace(0, 5, fiveDigits(size.recordLength));
    leader.replace(12, 5, fiveDigits(size.baseAddress));
    return leader;
}
