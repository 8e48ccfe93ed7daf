#pragma once

// The export run (`bbtExportClick`): checks the options, fixes them for the whole run, builds and
// sends the selection statement, writes one unit per title (a record in the chosen form or a
// spreadsheet line), and ends with the summary. It talks to the window or the batch
// command through ExportSurface only.
//
// Failures come in two kinds. A problem of one title (its row vanished, a value that cannot be
// read, a record too long for ISO 2709) leaves that title out, lists it and goes on. A failure of
// the database or the file stops the run with its cause; the file is then not written, and an
// earlier file of that name stays as it was.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "marc/titlereader.h"
#include "run/unitbuilder.h"

class Database;
class ExportForm;

enum class MessageIcon { Information, Error };

class ExportSurface {
  public:
    virtual ~ExportSurface() = default;
    // Called after every title and while the run waits (for a locked catalogue, for a pipe's
    // reader): redraw the form (pgBar, lbNum) and handle pending input. Returning false asks the
    // run to stop; nothing is written then.
    virtual bool processPendingInput() = 0;
    // Called after each title, before processPendingInput: `done` of the `total` selected.
    virtual void titleDone(long done, long total) {
        (void)done;
        (void)total;
    }
    // A message box with the caption "提示信息" and one OK button; `details` lists the titles
    // that were not written, or the cause of a failure.
    virtual void showMessage(const QString& text, MessageIcon icon, const QString& details) = 0;
    // The program's general error report of a failure (the database's text): error icon,
    // caption "导出图书Marc数据", the text as errorReportText() gives it.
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
    QString key;  // the stored key of a title whose bm_code is no integer (code is then 0)
};

struct ExportResult {
    enum class Outcome {
        Finished,        // every title handled and the file in place; see notWritten
        CheckFailed,     // an option check stopped the run before anything was read
        FileFailed,      // the file could not be created, written or put in place
        DatabaseFailed,  // the database failed; the run stopped
        Interrupted,     // the surface asked the run to stop
        NothingWritten,  // titles were selected and none could be written: the file was not
                         // put in place; see notWritten
    };
    Outcome outcome = Outcome::Finished;
    QString message;  // the message shown (summary, check message, file message, error report)
    QString cause;    // the system's or the database's text of a failure
    long titles = 0;  // title counter: rows handled
    long copies = 0;  // copy counter
    long selected = 0;
    long written = 0;  // units written for titles (the spreadsheet header not counted)
    std::vector<NotWrittenTitle> notWritten;
    QStringList notes;  // what the run noticed about the catalogue, once each
    // The output is a pipe or a device, written as the run went: what reached it before a
    // failure or a stop stays there.
    bool directOutput = false;
    QString formName;         // the form of the file, as ExportForm::formName gives it
    QString file;             // the output's full path
    qint64 milliseconds = 0;  // from the click to the end of the run
};

// The messages of a run that does not finish.
extern const QString kFileFailedMessage;  // "创建文件失败！检查目录或文件名是否有错！"
extern const QString kSameAsCatalogueMessage;    // the output names the catalogue file
extern const QString kFolderNotWritableMessage;  // the output's folder takes no new file
extern const QString kDiskFullMessage;           // no space left for the file
extern const QString kStoppedMessage;            // stopped: nothing written
extern const QString kDatabaseFailedMessage;     // stopped by the database: nothing written
// The note of a run whose order rules hold an mf_order that is no number.
extern const QString kNonNumericOrderNote;

// The summary: "编码MARC数据导出成功!", CR LF, the counters; below them the number of titles
// not written when there are any, "没有符合条件的图书" when none was selected, and the form, the
// file's full path and the time taken, one line each.
QString summaryText(const ExportResult& result);
// The message of a stopped run: kStoppedMessage and, when a file of that name is there, that it
// is kept; for a pipe or a device, that what reached it is incomplete.
QString stoppedText(const ExportResult& result);
// The message of a run whose every selected title was left out: no file was written, and an
// earlier file of that name is kept.
QString nothingWrittenText(const ExportResult& result);

// How a run reads the catalogue and builds its units. The defaults are the program's; the tests
// check them against the others.
struct CatalogueReading {
    std::size_t titlesPerBatch = TitleReader::kBatchSize;
    int builderThreads = UnitBuilder::threadsOfThisMachine();  // 1 or 2
};

ExportResult bbtExportClick(ExportForm& form, Database& db, ExportSurface& surface,
                            const CatalogueReading& reading = {});
