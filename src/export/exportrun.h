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
struct RecordParts;

enum class MessageIcon { Information, Error };

class ExportSurface {
  public:
    virtual ~ExportSurface() = default;
    // Called after every title: redraw the form (pgBar, lbNum) and handle pending input.
    // Returning false asks the run to stop (an interrupt); the partial file is kept.
    virtual bool processPendingInput() = 0;
    // A message box with the caption "提示信息" and one OK button; `details` lists the titles
    // that were not written, one per line, when there are any.
    virtual void showMessage(const QString& text, MessageIcon icon, const QString& details) = 0;
    // The program's general error report of a failure (the database's text when the selection
    // statement is rejected): error icon, caption "导出图书Marc数据", the text as
    // errorReportText() gives it.
    virtual void showErrorReport(const QString& failure) = 0;
    // The input focus goes to the file name (after a file failure).
    virtual void focusFileName() {}
};

// The failure's text as the general error report shows it: "." appended when the last
// character sorts after ".".
QString errorReportText(const QString& failure);

struct NotWrittenTitle {
    long long code = 0;
    QString reason;
};

struct ExportResult {
    enum class Outcome {
        Finished,        // every row handled; see notWritten
        CheckFailed,     // an option check stopped the run before anything was written
        FileFailed,      // the output file could not be created, written or closed
        DatabaseFailed,  // the selection statement was rejected; no file was created
        Interrupted,     // the surface asked the run to stop; the partial file is kept
    };
    Outcome outcome = Outcome::Finished;
    QString message;  // the message shown (summary, check message, file error, error report)
    long titles = 0;  // title counter: rows handled
    long copies = 0;  // copy counter
    long selected = 0;
    long written = 0;  // units written for titles (the spreadsheet header not counted)
    std::vector<NotWrittenTitle> notWritten;
};

// Steps of the run that may stop it with a message: trims the barcode bounds in `form` (as the
// window shows them), checks them, builds the store id list into `run` and checks the
// categories. Returns the message, or empty text when the options pass.
QString checkOptions(ExportForm& form, RunState& run);

// The conditions on copy rows, as one blank and the conditions joined by " and "; empty when
// there are none.
std::string copyCondition(const ExportForm& form, const std::string& storeIds);
// The OR-list of the ticked category letters; empty when `cbBookAll` is ticked or no letter is.
std::string categoryCondition(const ExportForm& form);
// The statement lines that select the title codes, for the given store id list.
std::vector<std::string> selectionStatement(const ExportForm& form, const std::string& storeIds);
// Sends the statement and reads every title code (the total is needed before the loop, and
// the per-title statements then have the connection to themselves). Throws DbError.
std::vector<long long> selectTitleCodes(Database& db, const std::vector<std::string>& lines);

// One MARC unit: leader, directory, data area and the record terminator, with every CR and LF
// turned into a blank.
std::string marcUnit(const RecordParts& parts);

// The summary: "编码MARC数据导出成功!", CR LF, the counters; a third line with the number of
// titles not written when there are any.
QString summaryText(long titles, long copies, long notWritten);

// How the run answers the code-table look-ups (order rules, bindings, currencies): from memory,
// each distinct question sent once per run, or one statement per call, the reference the cached
// answers are checked against.
enum class LookupMode { Cached, PerCall };

ExportResult bbtExportClick(ExportForm& form, Database& db, ExportSurface& surface,
                            LookupMode lookups = LookupMode::Cached);
