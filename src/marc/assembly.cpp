#include "marc/assembly.h"

#include <algorithm>
#include <cstddef>
#include <exception>

namespace {

constexpr std::string_view kDefaultLeaderChars = "nam0 ";

// Positions of a field line (see fieldlist.h); lines of any length are tolerated.
std::string_view tagOf(std::string_view line) {
    return line.substr(0, 3);
}

std::string_view occurrenceOf(std::string_view line) {
    return line.size() > 3 ? line.substr(3, 3) : std::string_view();
}

// Position 11: the subfield code, a blank on a header line; -1 when the line is too short.
int codeOf(std::string_view line) {
    return line.size() > 10 ? static_cast<unsigned char>(line[10]) : -1;
}

std::string_view from(std::string_view text, std::size_t position) {
    return position < text.size() ? text.substr(position) : std::string_view();
}

// The last `width` decimal digits of a non-negative number, zero-padded on the left.
void appendDigits(std::string& out, long value, int width) {
    char buffer[24];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

// The body written at the end of the data area becomes a field (a directory entry and the field
// terminator); an empty body is none.
void closeField(std::string_view tag, RecordParts& parts) {
    const long length = static_cast<long>(parts.data.size()) - parts.dataLength + 1;
    if (length == 1)
        return;
    parts.directory.append(tag);
    appendDigits(parts.directory, length, 4);
    appendDigits(parts.directory, parts.dataLength, 5);
    parts.dataLength += length;
    parts.directoryLength += 12;
    parts.longestField = std::max(parts.longestField, length);
    parts.data += kFieldTerminator;
}

bool isIndicator(char c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPrintableAscii(char c) {
    return c >= ' ' && c <= '~';
}

// Indicators and leader characters are single ASCII characters to every reader: the first
// `width` bytes of the content, padded with blanks, with a blank for anything else (an indicator
// that is no letter or digit is read as a blank anyway, and a byte of a double-byte character
// would leave half of it behind).
void appendAsciiChars(std::string& out, std::string_view content, std::size_t width,
                      bool (*allowed)(char)) {
    const std::size_t start = out.size();
    out.append(content.substr(0, width));
    out.resize(start + width, ' ');
    std::replace_if(
        out.begin() + std::ptrdiff_t(start), out.end(), [allowed](char c) { return !allowed(c); },
        ' ');
}

// Appends the subfield `code` with `value`. A value may hold further subfields, each behind its
// own delimiter (the copies packed into a holdings field): each is written as it stands. A
// subfield without data is left out: it carries nothing, readers drop it with a complaint, and
// union catalogues refuse it.
void appendSubfields(std::string& data, char code, std::string_view value) {
    std::size_t end = value.find(kSubfieldDelimiter);
    const std::string_view own = value.substr(0, end);
    if (!own.empty()) {
        data += kSubfieldDelimiter;
        data += code;
        data.append(own);
    }
    while (end != std::string_view::npos) {
        const std::size_t start = end + 1;
        end = value.find(kSubfieldDelimiter, start);
        const std::string_view subfield =
            value.substr(start, end == std::string_view::npos ? end : end - start);
        // The code and at least one byte of data.
        if (subfield.size() > 1) {
            data += kSubfieldDelimiter;
            data.append(subfield);
        }
    }
}

void assemble(const FieldList& list, RecordParts& parts) {
    std::string leaderChars(kDefaultLeaderChars);  // always five characters
    // The open field: its tag, its body written straight at the end of the data area (subfield
    // lines before the first header line belong to none).
    char openTag[3] = {};
    bool open = false;
    const auto tagBefore = [&openTag](std::string_view tag) {
        return std::string_view(openTag, 3) < tag;
    };

    // Ends the open field; what stands in the data area beyond the last field is dropped unless
    // it becomes a field.
    const auto flush = [&] {
        const std::string_view body =
            std::string_view(parts.data).substr(std::size_t(parts.dataLength));
        const std::string_view tag(openTag, 3);
        if (open && tag == "000") {
            leaderChars.clear();
            appendAsciiChars(leaderChars, body, 5, isPrintableAscii);
        } else if (open && (tagBefore("010") || body.size() > 2)) {
            // A data field needs a subfield; a control field needs data.
            closeField(tag, parts);
            return;
        }
        parts.data.resize(std::size_t(parts.dataLength));
    };

    for (const std::string& text : list.lines()) {
        const std::string_view line(text);
        // One past the first comma; a line without a comma is read from its start.
        const std::size_t firstComma = line.find(',');
        const std::size_t afterComma = firstComma == std::string_view::npos ? 0 : firstComma + 1;
        const std::string_view rest = from(line, afterComma);
        const std::size_t nextComma = rest.find(',');

        if (afterComma < line.size() && line[afterComma] == ' ') {
            flush();
            const std::string_view tag =
                line.substr(0, afterComma == 0 ? 0 : afterComma - 1).substr(0, 3);
            // A tag shorter than three bytes is padded with blanks.
            open = true;
            std::fill(std::copy(tag.begin(), tag.end(), openTag), openTag + 3, ' ');
            const std::string_view content =
                nextComma == std::string_view::npos ? rest : rest.substr(nextComma + 1);
            if (tagBefore("010"))
                parts.data.append(content);
            else
                appendAsciiChars(parts.data, content, 2, isIndicator);
        } else {
            // A subfield line joins the field opened by the last header line, whatever its tag.
            const bool hasCode = nextComma != std::string_view::npos && nextComma > 0;
            appendSubfields(
                parts.data, hasCode ? rest[0] : ' ',
                nextComma == std::string_view::npos ? rest : rest.substr(nextComma + 1));
        }
    }
    // A leader line is always followed by other lines in practice; should it be the last one,
    // it still only supplies the leader and never becomes a field with tag 000.
    flush();

    parts.directory += kFieldTerminator;
    parts.directoryLength += 1;

    std::string leader;
    leader.reserve(24);
    appendDigits(leader, parts.recordLength(), 5);
    leader += leaderChars;
    leader += "22";
    appendDigits(leader, parts.directoryLength + 24, 5);
    leader += "   450 ";
    parts.leader = std::move(leader);
}

}  // namespace

void UpdateOneListItemValue(FieldList& list, std::string_view line, bool addIfMissing,
                            bool replace) {
    const std::string_view tag = tagOf(line);
    const std::string_view occurrence = occurrenceOf(line);
    const int code = codeOf(line);
    const bool renumbers = occurrence != "000";

    bool found = false;
    // The lines before the tag's first one all have smaller tags.
    for (std::size_t i = list.firstOfTag(tag); i < list.count(); ++i) {
        std::string_view current = list.at(i);
        const std::string_view currentTag = tagOf(current);
        if (currentTag > tag)
            break;
        if (currentTag != tag)
            continue;
        if (renumbers && occurrenceOf(current) == "000") {
            // The first built occurrence of the tag becomes the merged one: every "000" line of
            // the tag takes the new occurrence number where it stands.
            for (std::size_t j = i; j < list.count(); ++j) {
                const std::string_view other = list.at(j);
                const std::string_view otherTag = tagOf(other);
                if (otherTag > tag)
                    break;
                if (otherTag == tag && occurrenceOf(other) == "000") {
                    std::string renumbered;
                    renumbered.reserve(other.size());
                    renumbered.append(tag).append(occurrence).append(from(other, 6));
                    list.replace(j, std::move(renumbered));
                }
            }
            current = list.at(i);
        }
        if (code < 0 || codeOf(current) != code)
            continue;
        // A subfield line matches by tag and code; a header line also by occurrence number.
        if (code == ' ' && occurrenceOf(current) != occurrence)
            continue;
        if (replace) {
            std::string replaced;
            replaced.reserve(12 + line.size());
            replaced.append(current.substr(0, 12)).append(from(line, 12));
            list.replace(i, std::move(replaced));
        }
        found = true;
        break;
    }
    if (!found && addIfMissing)
        list.add(std::string(line));
}

void DoAllFieldsValue(const FieldList& list, RecordParts& parts) {
    parts.directory.clear();
    parts.data.clear();
    parts.dataLength = 0;
    parts.directoryLength = 0;
    parts.longestField = 0;
    try {
        assemble(list, parts);
    } catch (const std::exception&) {
        parts.leader = "ERROR";
    }
}
