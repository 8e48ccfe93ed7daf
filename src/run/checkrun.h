#pragma once

// The check of the selection: its records built exactly as the export builds them (the same
// options, selection, batches and builder threads), each checked by the rules of
// marc/recordcheck.h on the thread that built it; nothing is written. The findings that span
// titles are gathered on the run's thread: the same ISBN on several titles after the last unit,
// and the barcodes that copies of two titles hold from one statement over the copies table.

#include <QString>
#include <utility>
#include <vector>

#include "marc/recordcheck.h"
#include "run/exportrun.h"

class Database;
class ExportForm;

struct CheckFinding {
    long long code = 0;
    QString key;    // a title's key that is no integer, as stored (the code is then 0)
    QString title;  // 200 $a, to name the title
    FindingKind kind = FindingKind::LeftOut;
    QString tag;    // the field; "-" for the record as a whole
    QString value;  // what was found
};

struct CheckResult {
    // Finished, CheckFailed, DatabaseFailed or Interrupted.
    ExportResult::Outcome outcome = ExportResult::Outcome::Finished;
    QString message;  // the message shown when the check did not finish
    QString cause;    // the database's text of a failure
    long selected = 0;
    long titles = 0;  // titles checked
    // In the order of the selection, each title's in the order of the table of kinds.
    std::vector<CheckFinding> findings;

    bool hasErrors() const;
    // The kinds that were found, in the order of the table, with their number.
    std::vector<std::pair<FindingKind, long>> counts() const;
};

// The check's own messages.
extern const QString kCheckNeedsMarcMessage;       // in spreadsheet mode there is no record
extern const QString kCheckStopCaption;            // the export button's caption while a check goes
extern const QString kCheckStoppedMessage;         // stopped by the user
extern const QString kCheckDatabaseFailedMessage;  // stopped by the database

// Checks the selection of the form's options, with the form in its running state as during an
// export (progress, stop). A check that does not finish shows its message on the surface; the
// caller shows the findings of one that does.
CheckResult checkSelection(ExportForm& form, Database& db, ExportSurface& surface,
                           const CatalogueReading& reading = {});
