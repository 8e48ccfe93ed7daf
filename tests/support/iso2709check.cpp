/*
 * Checks ISO 2709 bytes strictly. iso2709FileProblems cuts a file at each record terminator and,
 * for GBK, expects CR LF after each record. It passes each record to iso2709RecordProblems, which
 * checks the leader, derives the base address, walks the directory in checkFields and each data
 * field's subfields in checkDataField. Every check appends a message to one shared problems vector
 * and goes on; it stops only where later offsets could no longer be trusted. Text is judged by
 * asking iconv to convert the whole byte run, and bytes in messages pass through shown, so control
 * bytes read as \xNN.
 */
#include "iso2709check.h"

#include <iconv.h>

#include <cstddef>

namespace {

constexpr char kSubfieldDelimiter = '\x1F';
constexpr char kFieldTerminator = '\x1E';
constexpr char kRecordTerminator = '\x1D';

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPrintableAscii(char c) {
    return c >= ' ' && c <= '~';
}

// Returns true for empty text, so callers that need at least one character must test for emptiness
// themselves.
bool allOf(std::string_view text, bool (*test)(char)) {
    for (const char c : text) {
        if (!test(c))
            return false;
    }
    return true;
}

// The number the digits give, or -1 when they are not all digits.
long number(std::string_view digits) {
    // The empty check is needed because allOf accepts an empty view. Examples: "00512" gives 512,
    // " 0512" and "" give -1. Callers pass at most five digits, so the value stays small.
    if (digits.empty() || !allOf(digits, isDigit))
        return -1;
    long value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Copies bytes 0x20 to 0x7E as they are and writes any other byte as \x and two uppercase hex
// digits, so 0x1F becomes "\x1F".
std::string shown(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void checkLeader(std::string_view record, std::vector<std::string>& problems) {
    // The caller has already required at least 26 bytes, so the leader is always a full 24 bytes
    // here.
    const std::string_view leader = record.substr(0, 24);
    // The leader's first five digits must equal the whole record's size, terminator included. A
    // record of 512 bytes needs "00512".
    if (number(leader.substr(0, 5)) != static_cast<long>(record.size()))
        problems.push_back("leader: record length " + shown(leader.substr(0, 5)) + " but " +
                           std::to_string(record.size()) + " bytes");
    if (!allOf(leader.substr(5, 5), isPrintableAscii) ||
        !allOf(leader.substr(17, 3), isPrintableAscii))
        problems.push_back("leader: not printable ASCII: " + shown(leader));
    if (leader.substr(10, 2) != "22")
        problems.push_back("leader: indicator and subfield code lengths " +
                           shown(leader.substr(10, 2)));
    if (leader.substr(20, 4) != "450 ")
        problems.push_back("leader: entry map " + shown(leader.substr(20, 4)) + ", not \"450 \"");
}

// Whether iconv converts all of the bytes from `from` without an error.
bool convertsWhole(std::string_view bytes, const char* from, const char* to) {
    // A pair iconv cannot open counts as not whole rather than as an error.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // Three output bytes per input byte is ample for both uses: a GBK pair becomes at most three
    // UTF-8 bytes, and UTF-8 becomes at most two UTF-16 bytes per byte. A buffer that was too
    // small would make iconv fail, and the text would be judged not whole.
    std::string out(bytes.size() * 3 + 4, '\0');
    // iconv takes a non-const pointer to its input but does not write through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dest = out.data();
    std::size_t outLeft = out.size();
    // iconv returns -1 on an invalid sequence and also on an incomplete one at the end. The inLeft
    // test confirms that every byte was consumed.
    const bool whole =
        iconv(cd, &in, &inLeft, &dest, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    return whole;
}

bool isWholeText(std::string_view bytes, MarcEncoding encoding) {
    return encoding == MarcEncoding::Gbk ? isStrictGbk(bytes) : isStrictUtf8(bytes);
}

std::string encodingName(MarcEncoding encoding) {
    return encoding == MarcEncoding::Gbk ? "GBK" : "UTF-8";
}

// The body is the field without its 0x1E terminator: two indicators, then subfields that each
// start with 0x1F, a code byte and the data. For example, "1 \x1FaTitle\x1Fb" gives $a "Title" and
// a $b with no data.
void checkDataField(std::string_view tag, std::string_view body, MarcEncoding encoding,
                    std::vector<std::string>& problems) {
    const std::string where = "field " + shown(tag) + ": ";
    // Without a delimiter at byte 2 the indicator and subfield offsets mean nothing, so no further
    // check is made.
    if (body.size() < 3 || body[2] != kSubfieldDelimiter) {
        problems.push_back(where + "no subfield: " + shown(body));
        return;
    }
    if (!allOf(body.substr(0, 2), [](char c) { return c == ' ' || isLetterOrDigit(c); }))
        problems.push_back(where + "indicators " + shown(body.substr(0, 2)));
    // at always points at a delimiter, and each subfield runs from the byte after it up to the
    // next delimiter or the end.
    std::size_t at = 2;
    while (at < body.size()) {
        const std::size_t next = body.find(kSubfieldDelimiter, at + 1);
        const std::string_view subfield = body.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        // Rejects a missing code and any code byte outside 0x21 to 0x7E. A byte of 0x80 or above
        // fails one of the two comparisons whether char is signed or not.
        if (subfield.empty() || subfield[0] <= ' ' || subfield[0] > '~')
            problems.push_back(where + "subfield code " + shown(subfield.substr(0, 1)));
        else if (subfield.size() == 1)
            problems.push_back(where + "$" + subfield[0] + " has no data");
        else if (!isWholeText(subfield.substr(1), encoding))
            problems.push_back(where + "$" + subfield[0] + " is not whole " +
                               encodingName(encoding) + ": " + shown(subfield.substr(1)));
        at = next == std::string_view::npos ? body.size() : next;
    }
}

void checkFields(std::string_view record, long base, MarcEncoding encoding,
                 std::vector<std::string>& problems) {
    // The directory runs from byte 24 to base-2, because base-1 holds its terminator, which the
    // caller has checked. For example, base 49 leaves 24 bytes, which is two entries. The data
    // area ends before the record terminator.
    const std::string_view directory = record.substr(24, static_cast<std::size_t>(base) - 25);
    const std::string_view data =
        record.substr(static_cast<std::size_t>(base), record.size() - base - 1);
    if (directory.size() % 12 != 0) {
        problems.push_back("directory: " + std::to_string(directory.size()) +
                           " bytes, not a multiple of 12");
        return;
    }
    // Fields must lie back to back from offset 0, so each entry's start must equal the previous
    // entry's end.
    long expectedStart = 0;
    for (std::size_t entry = 0; entry < directory.size(); entry += 12) {
        const std::string_view tag = directory.substr(entry, 3);
        const long length = number(directory.substr(entry + 3, 4));
        const long start = number(directory.substr(entry + 7, 5));
        const std::string where = "field " + shown(tag) + ": ";
        if (!allOf(tag, isLetterOrDigit) || (tag.substr(0, 2) == "00" && !isDigit(tag[2])))
            problems.push_back(where + "not a tag both readers take alike");
        // Once an offset is wrong, the later entries cannot be placed, so the walk stops instead
        // of reporting follow-on errors.
        if (length < 1 || start != expectedStart ||
            start + length > static_cast<long>(data.size())) {
            problems.push_back(where + "length " + shown(directory.substr(entry + 3, 4)) + " at " +
                               shown(directory.substr(entry + 7, 5)) +
                               " does not follow the field before or runs past the data");
            return;
        }
        expectedStart = start + length;
        const std::string_view field =
            data.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
        // length is at least 1 here, so back() and the body of length-1 bytes are always valid.
        const std::string_view body = field.substr(0, field.size() - 1);
        if (field.back() != kFieldTerminator ||
            body.find_first_of(std::string{kFieldTerminator, kRecordTerminator}) !=
                std::string_view::npos) {
            problems.push_back(where + "terminators out of place: " + shown(field));
            // A bad terminator skips only this field's content checks; the offsets are still
            // sound, so the walk goes on.
            continue;
        }
        // A plain string comparison: tags "001" to "009" are control fields and "010" upward are
        // data fields. "00" with a letter has already been flagged above.
        if (tag < "010") {
            if (!isWholeText(body, encoding))
                problems.push_back(where + "not whole " + encodingName(encoding) + ": " +
                                   shown(body));
        } else {
            checkDataField(tag, body, encoding, problems);
        }
    }
    // Catches bytes in the data area that lie after the last field a directory entry covers.
    if (expectedStart != static_cast<long>(data.size()))
        problems.push_back("data area: " + std::to_string(data.size()) + " bytes, fields " +
                           std::to_string(expectedStart));
}

}  // namespace

bool isStrictGbk(std::string_view bytes) {
    // glibc also reads the single byte 0x80 (as the euro sign), which strict readers refuse.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // A lead byte from 0x81 to 0xFE skips its trail byte, which iconv checks next. A lone 0x80
        // or 0xFF is refused at once, and a lead byte at the very end is left for iconv, which
        // fails on it as incomplete.
        if (byte >= 0x81 && byte <= 0xFE)
            ++at;
        else if (byte >= 0x80)
            return false;
    }
    return convertsWhole(bytes, "GBK", "UTF-8");
}

bool isStrictUtf8(std::string_view bytes) {
    // Converting to UTF-16LE lets iconv reject malformed UTF-8; the output itself is discarded.
    return convertsWhole(bytes, "UTF-8", "UTF-16LE");
}

std::vector<std::string> iso2709RecordProblems(std::string_view record, MarcEncoding encoding) {
    std::vector<std::string> problems;
    // 26 bytes is the smallest record: a 24-byte leader, the directory's field terminator and the
    // record terminator. The message shows at most the first 40 bytes.
    if (record.size() < 26 || record.back() != kRecordTerminator) {
        problems.push_back("not a record: " + shown(record.substr(0, 40)));
        return problems;
    }
    checkLeader(record, problems);
    // Base 25 means an empty directory. Base size-1 means an empty data area, and base is still
    // below the size, so both pass.
    const long base = number(record.substr(12, 5));
    if (base < 25 || base >= static_cast<long>(record.size()) ||
        record[static_cast<std::size_t>(base) - 1] != kFieldTerminator) {
        problems.push_back("leader: base address " + shown(record.substr(12, 5)) +
                           " is not right after the directory");
        return problems;
    }
    checkFields(record, base, encoding, problems);
    return problems;
}

std::vector<std::string> iso2709FileProblems(std::string_view file, MarcEncoding encoding) {
    std::vector<std::string> problems;
    long number = 0;
    while (!file.empty()) {
        ++number;
        // A trailing piece with no 0x1D is taken whole and fails the record check as "not a
        // record". An empty file yields no problems.
        const std::size_t end = file.find(kRecordTerminator);
        const std::string_view record =
            file.substr(0, end == std::string_view::npos ? end : end + 1);
        for (const std::string& problem : iso2709RecordProblems(record, encoding))
            problems.push_back("record " + std::to_string(number) + ": " + problem);
        file.remove_prefix(record.size());
        if (encoding == MarcEncoding::Utf8)
            continue;
        // In GBK a missing CR LF stops the walk, because without it the next record's start cannot
        // be found. In UTF-8 a stray CR LF would instead be read as the start of the next record
        // and flagged there.
        if (file.substr(0, 2) != "\r\n") {
            problems.push_back("record " + std::to_string(number) + ": no CR LF after it");
            break;
        }
        file.remove_prefix(2);
    }
    return problems;
}
