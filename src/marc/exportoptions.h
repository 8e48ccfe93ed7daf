#pragma once

// The options of one export run, fixed when it starts: everything the selection statement, the
// record building, the holdings fields and the spreadsheet line read. The window's rules (which
// control is in force while hidden, which tick counts only while shown) have been applied when
// this value is made, so its readers take every field as it stands. Texts are GBK bytes.

#include <QDate>
#include <optional>
#include <string>
#include <vector>

#include "marc/recordwriter.h"

enum class ExportMode { Marc, Sheet };

// Conditions on copy rows (lib_tiaoma). An empty filter lets every copy through.
struct CopyFilter {
    struct BarcodeRange {
        std::string from;  // trimmed, GBK
        std::string to;
        // The barcodes must have this many characters (trailing blanks not counted); 0 for any.
        int length = 0;
    };
    struct DateRange {
        QDate from;  // whole days, both included
        QDate to;
    };

    std::vector<long long> storeIds;  // tm_place; empty for every store
    bool normalOnly = false;          // tm_mark below '4'
    std::optional<DateRange> registered;
    std::optional<BarcodeRange> barcodes;
    int barcodeLength = 0;  // characters, trailing blanks not counted; 0 for any
};

struct ExportOptions {
    ExportMode mode = ExportMode::Marc;
    RecordForm recordForm = RecordForm::Iso2709Gbk;  // how MARC mode writes the records
    bool mainCatalogue = true;                       // lib_bianma; otherwise lib_freebm

    // Selection.
    bool allCategories = true;
    std::string categoryLetters;                 // ticked letters, A to Z
    std::optional<CopyFilter::DateRange> dates;  // none: every date
    bool datesOnCopies = false;                  // the range is on the copies' registration date
    CopyFilter selectionCopies;                  // a title needs one such copy to be selected
    bool nonEmptyIsbn = false;

    // Record building.
    bool holdings = true;       // the 905/906 fields (main catalogue only)
    bool perCopy = false;       // one 905 per copy and a 906, instead of packed groups
    bool classIn905e = false;   // per copy: class and book number in $e, the price in $d and $t
    bool copyPrices = false;    // packed groups: each copy's own tm_price
    bool usageCounts = false;   // loans, reservations, recommendations in 905 $z
    bool marcEditing = false;   // titles split at "·", stored MARC texts merged
    std::string barcodePrefix;  // put in front of every barcode written
    std::string agency;         // 801 $b
    CopyFilter copies;          // the copies the holdings and the spreadsheet line list

    // Columns lib_tiaoma has.
    bool hasTmPrice = false;
    bool hasTmCengjia = false;
    bool hasTmDianziId = false;
};
