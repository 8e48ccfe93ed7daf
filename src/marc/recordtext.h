#pragma once

// An assembled record (GBK bytes) as UTF-8 text, field by field: what the Unicode forms and the
// readable line form write. The record holds the same text as the GBK form: line breaks became
// blanks there, and they become blanks here; every other byte keeps its meaning. The places
// ISO 2709 gives one byte each (tag, indicators, subfield code, leader) keep printable ASCII
// only, so a stray double-byte character cannot shift the record's structure.

#include <string>
#include <string_view>
#include <vector>

struct RecordParts;

struct TextSubfield {
    char code = ' ';
    std::string value;  // UTF-8
};

struct TextField {
    std::string tag;         // three printable ASCII characters
    std::string data;        // control field (tag below 010): the whole field, UTF-8
    std::string indicators;  // data field: two printable ASCII characters
    std::vector<TextSubfield> subfields;

    bool isControl() const { return tag < "010"; }
};

struct TextRecord {
    std::string leader;  // 24 characters as assembled (the lengths count GBK bytes)
    std::vector<TextField> fields;
};

// How a Unicode form marks its character set: 100 $a positions 26-29 say "50  " (ISO 10646)
// instead of the "0120" the record is built with.
enum class CharsetMark { AsBuilt, Unicode };

// The record's fields in directory order. The bodies are found by their field terminators, not
// by the lengths in the directory, which keep only their last digits in a record too long for
// ISO 2709 (MARCXML has no such limit).
TextRecord recordText(const RecordParts& parts, CharsetMark mark);

// UTF-8 text as a person reads it: every control character shown as its visible symbol (U+2400
// on), so a tab or an escape byte in the data can neither hide nor reach a terminal.
std::string visibleText(std::string_view utf8);

// The record's lengths in ISO 2709 layout, counting UTF-8 bytes.
struct Iso2709Size {
    long recordLength = 0;  // leader to record terminator
    long baseAddress = 0;   // leader and directory
    long longestField = 0;  // body and field terminator

    // ISO 2709 has four digits for a field length and five for the record length.
    bool fits() const { return longestField <= 9999 && recordLength <= 99999; }
};

Iso2709Size iso2709Size(const TextRecord& record);

// The body of a field as ISO 2709 holds it: a control field's data, or the indicators and each
// subfield as delimiter, code and value.
std::string fieldBody(const TextField& field);

// The record's leader with the record length and base address of `size`, each "00000" when it
// has more than five digits.
std::string leaderFor(const TextRecord& record, const Iso2709Size& size);
