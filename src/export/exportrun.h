#pragma once

// The export run (`bbtExportClick`): checks the options, builds and sends the selection
// statement, writes one unit per title (an ISO 2709 record or a spreadsheet line), each followed
// by CR LF, and ends with the summary. It talks to the window or the batch command through
// ExportSurface only.

#include <QString>
#include <string>
#include <vector>

#include "marc/runstate.h"

class Database;
class ExportForm;
class Lookups;

enum class MessageIcon { Information, Error };

class ExportSurface {
  public:
    virtual ~ExportSurface() = default;
    // Called after every title (and when the progress display changes): redraw the form and
    // handle pending input. Returning false asks the run to stop (an interrupt).
    virtual bool processPendingInput() = 0;
    // A message box with the caption "提示信息" and one OK button; `details` lists the titles
    // that were not written, when there are any.
    virtual void showMessage(const QString& text, MessageIcon icon, const QString& details) = 0;
    // The input focus goes to the file name (after a file failure).
    virtual void focusFileName() {}
};

struct NotWrittenTitle {
    long long code = 0;
    QString reason;
};

struct ExportResult {
    enum class Outcome {
        Finished,        // every row handled; see notWritten
        CheckFailed,     // an option check stopped the run before anything was written
        FileFailed,      // the output file could not be created or written
        DatabaseFailed,  // the selection statement was rejected, or the connection failed
        Interrupted,     // the surface asked the run to stop
    };
    Outcome outcome = Outcome::Finished;
    QString message;  // the message shown (summary, check message, file or database error)
    long titles = 0;
    long copies = 0;
    long selected = 0;
    std::vector<NotWrittenTitle> notWritten;
};

// The statement lines that select the title codes, for the given store id list.
std::vector<std::string> selectionStatement(const ExportForm& form, const std::string& storeIds);

// Checks the options and builds the store id list (steps that may stop the run with a
// message). Returns the message, or empty text when the options pass; trims the barcode bounds
// in `form` as the window does.
QString checkOptions(ExportForm& form, RunState& run);

ExportResult bbtExportClick(ExportForm& form, Database& db, ExportSurface& surface,
                            Lookups& lookups);
