#pragma once

// Catalogues that hold what real catalogues sometimes do and a careless exporter trips over:
// NULL in every nullable column; quotes, commas, line breaks, tabs and the ISO 2709 separators
// 0x1D/0x1E/0x1F in every text column; barcodes with quotes and blanks; empty and non-numeric
// binding and currency codes; call numbers with many "/"; a title with 1,500 copies; fields past
// the 9,999 bytes a directory entry can give; a 120,000-byte summary; stored MARC text with short
// and empty items, a record identifier of its own (the same in two titles), repeated headers,
// headers without subfields, odd tags, codes and indicators;
// characters outside GBK; GBK-extension characters whose second byte looks like "[", "]", "{",
// "}", "|" or a letter, next to brackets, role words and "·"; BLOBs and bytes that are no UTF-8
// in text columns; an author statement of 1,002 names. Variants drop the optional copy columns or
// the subfield order rules.

#include <string>
#include <vector>

#include "catalogue.h"

struct HostileOptions {
    SchemaOptions schema;     // which optional columns and tables exist
    bool marcEditing = true;  // lib_canshub says "1": titles split at "·", stored MARC merged
};

// Title codes. Every title has a copy that the window's default selection takes.
namespace hostile {
// Main catalogue (lib_bianma).
constexpr long long kAllNull = 1;         // NULL in every column but the key; NULL copies
constexpr long long kSeparators = 2;      // quotes, commas, CR/LF, tabs, 0x1D-0x1F everywhere
constexpr long long kOutsideGbk = 3;      // title and author with characters GBK lacks
constexpr long long kManyCopies = 4;      // 1,500 copies
constexpr long long kLongTitle = 5;       // a 200 field of more than 9,999 bytes
constexpr long long kHugeSummary = 6;     // a summary of 120,000 bytes
constexpr long long kStoredItems = 7;     // stored MARC text with short and empty items, a 001
constexpr long long kPlainChinese = 8;    // ordinary Chinese text, odd binding/currency codes
constexpr long long kThousandCopies = 9;  // 1,050 copies: per copy, the last ones share "999"
constexpr long long kExtension = 10;  // GBK-extension characters, with brackets, role words, "·"
constexpr long long kStoredOdd = 11;  // stored MARC text no reader should see as it stands
constexpr long long kBlobs = 12;      // BLOBs and broken UTF-8 in text columns and copies
constexpr long long kThousandNames = 13;  // an author statement of 1,002 names
// Shared catalogue (lib_freebm).
constexpr long long kSharedAllNull = 101;
constexpr long long kSharedSeparators = 102;  // also in its stored MARC text
constexpr long long kSharedOutsideGbk = 103;
constexpr long long kSharedLongTitle = 104;
constexpr long long kSharedPlainChinese = 105;  // its stored MARC text has the same 001 as 7
constexpr long long kSharedExtension = 106;     // with the odd stored MARC text
constexpr long long kSharedBlobs = 107;

// GBK-extension characters whose second byte is "[", "]", "{", "}", "|", "b", "a" and "z".
inline constexpr const char* kExtensionChars = "嘯廬憑倉東乥產憐";
constexpr int kThousandNamesCount = 1002;

constexpr int kManyCopiesCount = 1500;
constexpr int kThousandCopiesCount = 1050;
}  // namespace hostile

struct HostileCatalogue {
    std::vector<long long> mainTitles;  // in code order, as the selection returns them
    std::vector<long long> sharedTitles;
    // Titles whose record does not fit ISO 2709, which the run must leave out: in both holdings
    // modes, and in addition with one 905 per copy (the copies from the 1,000th on share the
    // occurrence number 999 and so one field, which passes 9,999 bytes with 1,500 copies).
    std::vector<long long> mainTooLong;
    std::vector<long long> mainTooLongPerCopy;
    std::vector<long long> sharedTooLong;
};

// Creates the catalogue at `path` (an existing file is replaced). Throws std::runtime_error.
HostileCatalogue buildHostileCatalogue(const std::string& path, const HostileOptions& options = {});

// Text with every character a text column should survive: quotes, commas, CR LF, a tab, the three
// ISO 2709 separators, GBK-extension characters and Chinese (UTF-8).
std::string hostileText(const std::string& chinese);
