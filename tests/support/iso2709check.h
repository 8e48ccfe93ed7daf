#pragma once

// A strict reading of ISO 2709 records as this system writes them, independent of the code that
// writes them: what every MARC reader takes without a remark, in whole GBK characters.

#include <string>
#include <string_view>
#include <vector>

// The encoding of the text in the records: GBK, or UTF-8 for the Unicode forms.
enum class MarcEncoding { Gbk, Utf8 };

// The problems of one record (leader to record terminator), empty when there are none:
// - leader: the record length in five digits and right, positions 5-9 and 17-19 printable ASCII,
//   "22", the base address in five digits and right, "450 " at 20-23;
// - directory: 12-byte entries (a tag of three ASCII letters or digits, not "00" and a letter; a
//   length of four digits; a start of five digits) ending in 0x1E right before the base address;
//   the fields lie back to back from 0 and fill the data area; each ends in 0x1E and holds no
//   other terminator;
// - fields: a control field (tag below "010") is whole text; a data field has two indicators
//   that are letters, digits or blanks and at least one subfield, each with a printable ASCII
//   code and a value of at least one byte of whole text (strict: no half character, no
//   unassigned code; a subfield of zero length is what marc4j and union catalogues refuse).
// Text is GBK or, in the Unicode forms, UTF-8.
std::vector<std::string> iso2709RecordProblems(std::string_view record,
                                               MarcEncoding encoding = MarcEncoding::Gbk);

// The same for every record of an export file (in GBK each record followed by CR LF, in UTF-8
// the records back to back), with the record's number from 1 in front of each problem; a file
// that does not end with a whole record (and its line end) is a problem too.
std::vector<std::string> iso2709FileProblems(std::string_view file,
                                             MarcEncoding encoding = MarcEncoding::Gbk);

// Whether the bytes are whole GBK characters, every one assigned: ASCII or two bytes.
bool isStrictGbk(std::string_view bytes);
// Whether the bytes are well-formed UTF-8.
bool isStrictUtf8(std::string_view bytes);
