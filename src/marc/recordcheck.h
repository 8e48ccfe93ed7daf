#pragma once

// The check of a record before it leaves: what a union catalogue or a new library system would
// refuse or misfile, looked for in the record exactly as the export assembles it (GBK bytes).
// Every kind of finding is one row of the table in recordcheck.cpp, with its field, its severity,
// the problem in the librarian's words and the small function that looks for it. A rule reads
// the record, the options and what the run read of the title, never the database, so either
// builder thread runs it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/gbk.h"
#include "marc/exportoptions.h"
#include "marc/titlereader.h"

struct RecordParts;

enum class Severity {
    Error,  // 错误: the receiving system refuses the record or files it wrongly
    Hint,   // 提示: worth a look before the file leaves
};

enum class FindingKind {
    IsbnMalformed,
    IsbnShared,
    TitleMissing,
    FixedDataMalformed,
    LanguageCode,
    PublicationYear,
    ClassNumberMissing,
    BarcodeShared,
    CopyWithoutBarcode,
    CopyPrice,
    TooLong,
    LeftOut,
    LostCharacter,
};

struct FindingKindInfo {
    FindingKind kind;
    const char* tag;  // the field; "-" for the record as a whole, "" when the finding names it
    Severity severity;
    const char* problem;  // UTF-8
};

// Every kind, in the order of the table (the order of a title's findings and of the counts).
std::span<const FindingKindInfo> findingKinds();
const FindingKindInfo& findingKind(FindingKind kind);
// "错误" or "提示".
const char* severityName(Severity severity);

struct Finding {
    FindingKind kind = FindingKind::LeftOut;
    std::string tag;    // the field, as the kind's tag or the field the finding names
    std::string value;  // UTF-8: the value found, or what identifies it
};

// A record as the check sees it.
struct RecordUnderCheck {
    const ExportOptions& options;
    const TitleData& title;              // what the run read of it: the copies the record lists
    const RecordParts* parts = nullptr;  // the assembled record; null when the title has none
    // UTF-8: why the export leaves the title out (it has no record, or the form cannot hold
    // it); empty when the export writes it.
    std::string_view leftOut;
    // The texts that lost characters in the conversion to GBK while the record was built.
    const std::vector<gbk::LostText>& losses;
    int latestYear = 0;  // the latest plausible year of publication
};

// What the check of one title gives.
struct TitleCheck {
    std::vector<Finding> findings;   // in the order of the table of kinds
    std::string title;               // the first 200 $a (GBK), to name the title in the report
    std::vector<std::string> isbns;  // each sound 010 $a as 13 digits, once
};

// Checks records one after another (one checker per builder thread), keeping its room for a
// record's fields from one to the next.
class RecordChecker {
  public:
    // Runs every rule of the table on the record. The findings that need other titles (the
    // same ISBN, a barcode of two titles) are the run's, which sees them all.
    TitleCheck check(const RecordUnderCheck& record);

    // A field of the record under check.
    struct Field {
        std::string_view tag;
        std::string_view body;  // indicators and subfields, or a control field's data
    };

  private:
    std::vector<Field> fields_;
};
