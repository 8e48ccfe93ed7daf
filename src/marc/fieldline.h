#pragma once

// Building field lines (see fieldlist.h for the layout). Everything that goes into a line (tag,
// subfield code, value) has its control bytes (0x00-0x1F and DEL) turned into blanks: a stray
// separator 0x1D, 0x1E or 0x1F from the data would split a field or end the record early for
// every reader, a NUL cuts the text short for some, and XML has no place for any of them. So
// every form of a record holds the same text.

#include <string>
#include <string_view>

// Appends `value` to `out` with its control bytes as blanks.
void appendWithoutControls(std::string& out, std::string_view value);

// tag + occurrence + "000, ," + content (indicators, or the data of a control field).
std::string headerLine(std::string_view tag, std::string_view occurrence, std::string_view content);
// The same, written over `line`, whose room is used again.
void headerLine(std::string& line, std::string_view tag, std::string_view occurrence,
                std::string_view content);

// tag + occurrence + order key + "," + code + "," + value.
std::string subfieldLine(std::string_view tag, std::string_view occurrence,
                         std::string_view orderKey, std::string_view code, std::string_view value);
void subfieldLine(std::string& line, std::string_view tag, std::string_view occurrence,
                  std::string_view orderKey, std::string_view code, std::string_view value);

// The last three digits of 1000 + n ("000", "001", ... "999", then "000" again).
std::string occurrenceNumber(long n);
