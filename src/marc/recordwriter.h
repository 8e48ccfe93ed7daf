#pragma once

// The forms an assembled record is written in. A writer turns one record into the bytes the file
// holds for it and gives the file's opening and closing bytes; it knows nothing of where the
// bytes go.

#include <memory>
#include <optional>
#include <string>

struct RecordParts;
struct TextRecord;

enum class RecordForm {
    Iso2709Gbk,   // the records as built, each followed by CR LF
    Iso2709Utf8,  // the same records in UTF-8, back to back as ISO 2709 readers expect them
    MarcXml,      // one MARCXML collection in UTF-8
};

class RecordWriter {
  public:
    virtual ~RecordWriter() = default;

    // What opens and closes the file.
    virtual std::string header() const { return {}; }
    virtual std::string footer() const { return {}; }
    // The bytes of one record (of a title whose assembly succeeded) with what follows it in the
    // file; nothing when this form cannot hold the record, and then `reason` says why (UTF-8).
    virtual std::optional<std::string> record(const RecordParts& parts,
                                              std::string& reason) const = 0;
};

std::unique_ptr<RecordWriter> makeRecordWriter(RecordForm form);

// One per form, each beside its writer.
std::unique_ptr<RecordWriter> makeIso2709GbkWriter();
std::unique_ptr<RecordWriter> makeIso2709Utf8Writer();
std::unique_ptr<RecordWriter> makeMarcXmlWriter();

// The leader `form` writes for the record: as assembled (GBK), with the lengths of the UTF-8
// record (ISO 2709 UTF-8), and for MARCXML also "4500" at positions 20-23, which describe the
// directory's entries that MARCXML has none of (the schema takes only "4500" there).
std::string leaderInForm(const TextRecord& record, RecordForm form);

// The readable line form (UTF-8): the leader, then one line per field (tag, indicators, "$a"
// subfields; control fields plain), and an empty line after the record. It shows the record as
// `form` holds it (its leader, the character-set positions of 100 $a) and never refuses one.
std::unique_ptr<RecordWriter> makeLineFormWriter(RecordForm form);

// The reason a record does not fit the digits of ISO 2709 (lengths in bytes of the file's
// encoding).
std::string tooLongForIso2709(long recordLength, long longestField);
