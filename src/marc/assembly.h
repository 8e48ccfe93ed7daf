#pragma once

// Merging a line into the field-line list, and assembling the list into an ISO 2709 record.

#include <string>
#include <string_view>

#include "marc/fieldlist.h"

inline constexpr char kSubfieldDelimiter = '\x1F';
inline constexpr char kFieldTerminator = '\x1E';
inline constexpr char kRecordTerminator = '\x1D';

// The leader, directory and data area of the last assembled record.
struct RecordParts {
    std::string leader;     // 24 characters, or "ERROR" when the title has no record
    std::string directory;  // 12-character entries and the field terminator
    std::string data;       // field bodies, each followed by the field terminator
    long dataLength = 0;
    long directoryLength = 0;
    long longestField = 0;  // largest field length (body + terminator) in the directory

    bool failed() const { return leader == "ERROR"; }
    // Leader + directory + data area + record terminator.
    long recordLength() const { return dataLength + directoryLength + 25; }
    // ISO 2709 has four digits for a field length and five for the record length.
    bool fitsIso2709() const { return longestField <= 9999 && recordLength() <= 99999; }
};

// Merges one line: renumbers the first "000" occurrence of its tag, replaces the content of the
// matching line when `replace` is set, adds the line when nothing matched and `addIfMissing`.
void UpdateOneListItemValue(FieldList& list, std::string_view line, bool addIfMissing,
                            bool replace);

// Assembles the whole list into `parts` (leader, directory, data area). A subfield without data
// is left out, and so is a field left without data or subfields.
void DoAllFieldsValue(const FieldList& list, RecordParts& parts);
