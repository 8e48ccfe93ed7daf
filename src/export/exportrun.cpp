/*
 * Runs one export from the form's options to a file. bbtExportClick checks the options, marks the
 * form as running, reads every selected title code, then hands them to TitleLoop. TitleLoop builds
 * one unit per code, either a MARC record through RecordBuilder or a spreadsheet line through
 * SheetLineBuilder, and writes it through OutputFile. Each outcome is reported through
 * ExportSurface and recorded in ExportResult. RunState carries the store ids from the option check
 * into the selection and the title and copy counters from the loop back into the result.
 */
#include "export/exportrun.h"

#include <memory>
#include <optional>

#include "common/gbk.h"
#include "db/database.h"
#include "export/exportform.h"
#include "export/outputfile.h"
#include "marc/cachedlookups.h"
#include "marc/lookups.h"
#include "marc/recordbuilder.h"
#include "sheet/sheetline.h"

namespace {

// The same message is used whether the file could not be created, written or closed.
const QString kFileFailed = QStringLiteral("创建文件失败！检查目录或文件名是否有错！");

// The look-ups the record building uses during a run; the one place that chooses them.
std::unique_ptr<Lookups> runLookups(Database& db, LookupMode mode) {
    if (mode == LookupMode::PerCall)
        return makeQueryLookups(db);
    return makeCachedLookups(makeQueryLookups(db));
}

// One "code: reason" line per title, joined by newlines. An empty list gives empty text, so no
// details are shown.
QString notWrittenDetails(const std::vector<NotWrittenTitle>& titles) {
    QStringList lines;
    lines.reserve(qsizetype(titles.size()));
    for (const NotWrittenTitle& title : titles)
        lines << QStringLiteral("%1: %2").arg(title.code).arg(title.reason);
    return lines.join(QLatin1Char('\n'));
}

// Steps 9 to 11 of one run, on a selection already read.
class TitleLoop {
  public:
    // Members are initialised in declaration order, and lookups_ is declared before records_ and
    // lines_. That order is what makes *lookups_ valid when they are built. catalogue_ is 1 for
    // the main catalogue and 2 otherwise, and it is passed to CopyFindBianMaData for every title.
    TitleLoop(ExportForm& form, Database& db, ExportSurface& surface, RunState& run,
              ExportResult& result, LookupMode lookups)
        : form_(form),
          catalogue_(form.cbBianMa.ticked ? 1 : 2),
          surface_(surface),
          run_(run),
          result_(result),
          lookups_(runLookups(db, lookups)),
          records_(db, form, run, *lookups_),
          lines_(db, form, run, *lookups_) {}

    // The spreadsheet header is written right after the file is created and is not counted in
    // written. Any failure to create or write goes through fileFailed, which also closes the file.
    void execute(const std::vector<long long>& codes) {
        if (!file_.create(gbk::trimmed(form_.edFileName.caption)) ||
            (!form_.marcMode() && !file_.writeUnit(spreadsheetHeader())))
            return fileFailed();

        const long total = long(codes.size());
        form_.pgBar.position = 0;
        form_.lbNum.caption = QStringLiteral("0 / %1").arg(total);
        for (long long code : codes) {
            if (!handleTitle(code))
                return fileFailed();
            advanceProgress(total);
            // The title counter rises after the surface has had its turn but before the stop
            // request is checked. An interrupted run therefore counts the title it had just
            // handled.
            const bool goOn = surface_.processPendingInput();
            ++run_.titleCounter;
            if (!goOn) {
                // On interrupt the buffered units are still flushed, so the partial file holds
                // every title handled so far, and no summary is shown.
                if (!file_.close())
                    return fileFailed();
                result_.outcome = ExportResult::Outcome::Interrupted;
                return;
            }
        }
        if (!file_.close())
            return fileFailed();
        showSummary();
    }

  private:
    // False when the unit could not be built or written.
    bool handleTitle(long long code) {
        // A title that yields no unit is recorded in notWritten and the run goes on; only a failed
        // write or a spreadsheet-line exception stops it. written is raised before the write, so a
        // unit whose write fails is still counted.
        QString reason;
        std::optional<std::string> unit;
        if (form_.marcMode()) {
            unit = record(code, reason);
        } else {
            // A failure while building a line ends the run with the file message; the lines
            // written so far stay, and the failure's own text goes into the details.
            try {
                unit = lines_.GetOneRecordForExcel(code);
            } catch (const std::exception& e) {
                failureDetails_ =
                    QStringLiteral("%1: %2").arg(code).arg(QString::fromUtf8(e.what()));
                return false;
            }
            if (!unit)
                reason = QStringLiteral("书目记录已不存在");
        }
        if (!unit) {
            result_.notWritten.push_back({code, reason});
            return true;
        }
        ++result_.written;
        return file_.writeUnit(*unit);
    }

    // Exceptions from the record building become the title's reason here, so in MARC mode a bad
    // title is skipped rather than ending the run.
    std::optional<std::string> record(long long code, QString& reason) {
        try {
            records_.CopyFindBianMaData(catalogue_, code);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
            return std::nullopt;
        }
        const RecordParts& parts = records_.parts();
        // A failure with no reason of its own gets the generic text.
        if (parts.failed()) {
            reason = records_.failureReason().empty() ? QStringLiteral("记录生成失败")
                                                      : QString::fromUtf8(records_.failureReason());
            return std::nullopt;
        }
        // A record whose lengths do not fit their digits would break the importing system.
        if (!parts.fitsIso2709()) {
            reason = QStringLiteral("记录超出ISO 2709的长度限制（记录%1字节，最长字段%2字节）")
                         .arg(parts.recordLength())
                         .arg(parts.longestField);
            return std::nullopt;
        }
        return marcUnit(parts);
    }

    // The bar runs 1 to 100 and then wraps, and the label is refreshed only on a wrap. At the
    // 101st title the position is 100, so it resets to 1 and the label shows "100 / total",
    // because the counter was raised after each of the first 100.
    void advanceProgress(long total) {
        if (form_.pgBar.position < 100) {
            ++form_.pgBar.position;
        } else {
            form_.pgBar.position = 1;
            form_.lbNum.caption = QStringLiteral("%1 / %2").arg(run_.titleCounter).arg(total);
        }
    }

    // The close result is ignored because the run has already failed. The details are empty unless
    // a spreadsheet line threw.
    void fileFailed() {
        file_.close();
        result_.outcome = ExportResult::Outcome::FileFailed;
        result_.message = kFileFailed;
        surface_.showMessage(kFileFailed, MessageIcon::Error, failureDetails_);
        surface_.focusFileName();
    }

    // The summary counts every handled title, including the ones in notWritten, whose number is
    // given separately.
    void showSummary() {
        result_.outcome = ExportResult::Outcome::Finished;
        result_.message =
            summaryText(run_.titleCounter, run_.copyCounter, long(result_.notWritten.size()));
        surface_.showMessage(result_.message, MessageIcon::Information,
                             notWrittenDetails(result_.notWritten));
    }

    ExportForm& form_;
    const int catalogue_;  // fixed when the run starts, like the statement
    ExportSurface& surface_;
    RunState& run_;
    ExportResult& result_;
    std::unique_ptr<Lookups> lookups_;
    RecordBuilder records_;
    SheetLineBuilder lines_;
    OutputFile file_;
    // Set only when building a spreadsheet line throws, and shown as the details of the file
    // message.
    QString failureDetails_;
};

}  // namespace

// The last UTF-16 unit is compared with '.'. For example "abc" becomes "abc.", while "x." and "x!"
// stay as they are because '!' sorts before '.'. Empty text is returned unchanged.
QString errorReportText(const QString& failure) {
    if (!failure.isEmpty() && failure.back() > QLatin1Char('.'))
        return failure + QLatin1Char('.');
    return failure;
}

// The reserve counts one byte for the terminator. CR and LF inside the record become blanks, so
// the CR LF that OutputFile appends is the only line break between units.
std::string marcUnit(const RecordParts& parts) {
    std::string unit;
    unit.reserve(parts.leader.size() + parts.directory.size() + parts.data.size() + 1);
    unit.append(parts.leader).append(parts.directory).append(parts.data);
    unit += kRecordTerminator;
    for (char& c : unit) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return unit;
}

// The third line appears only when at least one title was not written.
QString summaryText(long titles, long copies, long notWritten) {
    QString text =
        QStringLiteral("编码MARC数据导出成功!\r\n%1种，%2册 图书").arg(titles).arg(copies);
    if (notWritten > 0)
        text += QStringLiteral("\r\n%1种未导出").arg(notWritten);
    return text;
}

// A failed check returns before anything on the form changes, except the barcode bounds, which
// checkOptions has already trimmed.
ExportResult bbtExportClick(ExportForm& form, Database& db, ExportSurface& surface,
                            LookupMode lookups) {
    ExportResult result;
    RunState run;
    result.message = checkOptions(form, run);
    if (!result.message.isEmpty()) {
        result.outcome = ExportResult::Outcome::CheckFailed;
        surface.showMessage(result.message, MessageIcon::Information, {});
        return result;
    }

    // The form is marked as running before the selection statement is sent, so the options stay
    // disabled while it executes.
    form.pgBar.position = 0;
    form.lbNum.caption = QStringLiteral("0");
    form.setRunning(true);
    // The catch covers the selection, the construction of TitleLoop (including the look-ups) and
    // anything execute lets escape. All of these end with the error report and DatabaseFailed.
    try {
        const std::vector<long long> codes =
            selectTitleCodes(db, selectionStatement(form, run.storeIds));
        result.selected = long(codes.size());
        // The loop is a temporary. If its file is still open when it is destroyed, OutputFile's
        // destructor closes it.
        TitleLoop(form, db, surface, run, result, lookups).execute(codes);
    } catch (const std::exception& e) {
        // The selection was rejected (or the building could not even start): nothing written.
        result.outcome = ExportResult::Outcome::DatabaseFailed;
        const QString failure = QString::fromUtf8(e.what());
        result.message = errorReportText(failure);
        surface.showErrorReport(failure);
    }
    // Reached on every path because exceptions are caught above, so the enabled states saved by
    // setRunning(true) are always restored.
    form.setRunning(false);
    // The counters are copied on every outcome, so an interrupted or failed run reports how far it
    // got.
    result.titles = run.titleCounter;
    result.copies = run.copyCounter;
    return result;
}
