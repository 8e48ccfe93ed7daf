#pragma once

// The checks before a run and the statement that selects the title codes.

#include <QString>
#include <string>
#include <vector>

#include "marc/exportoptions.h"

class Database;
class ExportForm;

// Trims the barcode bounds in `form` (as the window shows them) and checks the options. Returns
// the message, or empty text when the options pass.
QString checkOptions(ExportForm& form);

// The conditions a title's copies must meet, as one blank and the conditions joined by
// " and "; empty when there are none.
std::string copyCondition(const ExportOptions& options);
// The OR-list of the ticked category letters; empty for all categories.
std::string categoryCondition(const ExportOptions& options);
// The statement lines that select the title codes.
std::vector<std::string> selectionStatement(const ExportOptions& options);
// The titles a selection statement gives, in its order.
struct SelectedCodes {
    // Each title once: a catalogue whose bm_code is no unique key may give a code twice.
    std::vector<long long> codes;
    // Keys that are no integer ("12x" in a catalogue whose bm_code is text), as stored: no
    // statement can ask for such a title, so the run lists it as not written.
    std::vector<QString> unreadable;

    std::size_t size() const { return codes.size() + unreadable.size(); }
};

// Why a title whose key is no integer is not written.
extern const QString kUnreadableKeyReason;

// Sends the statement and reads every title code (the total is needed before the loop, and the
// statements that read the titles in batches then have the connection to themselves). Throws
// DbError.
SelectedCodes selectTitleCodes(Database& db, const std::vector<std::string>& lines);
