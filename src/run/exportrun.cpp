#include "run/exportrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/codetables.h"
#include "run/outputfile.h"
#include "run/progressline.h"
#include "run/runprogress.h"
#include "run/selection.h"

const QString kFileFailedMessage = QStringLiteral("创建文件失败！检查目录或文件名是否有错！");
const QString kSameAsCatalogueMessage =
    QStringLiteral("导出文件不能是正在读取的数据库文件，请另选文件名！");
const QString kFolderNotWritableMessage =
    QStringLiteral("创建文件失败！文件所在的目录不允许写入，请另选目录！");
const QString kDiskFullMessage = QStringLiteral("写文件失败！磁盘空间已满，没有写出文件！");
const QString kStoppedMessage = QStringLiteral("导出已停止，没有写出文件。");
const QString kDatabaseFailedMessage = QStringLiteral("读取数据库出错，导出已停止，没有写出文件：");
const QString kNonNumericOrderNote =
    QStringLiteral("lib_marc_field_rule 中有不是数字的 mf_order，这些规则按没有规则处理。");

namespace {

QString detailsText(const ExportResult& result) {
    QStringList lines;
    lines.reserve(qsizetype(result.notWritten.size()) + result.notes.size());
    for (const NotWrittenTitle& title : result.notWritten) {
        lines << QStringLiteral("%1: %2")
                     .arg(title.key.isEmpty() ? QString::number(title.code) : title.key)
                     .arg(title.reason);
    }
    lines << result.notes;
    return lines.join(QLatin1Char('\n'));
}

// The line that says the earlier file of the target's name is kept, when there is one.
QString earlierFileKept(const ExportResult& result) {
    if (!QFileInfo(result.file).isFile())
        return {};
    return QStringLiteral("\r\n原有的文件 %1 保持不变。")
        .arg(QDir::toNativeSeparators(result.file));
}

QString fileMessage(OutputFile::Problem problem) {
    switch (problem) {
        case OutputFile::Problem::Catalogue:
            return kSameAsCatalogueMessage;
        case OutputFile::Problem::FolderNotWritable:
            return kFolderNotWritableMessage;
        case OutputFile::Problem::DiskFull:
            return kDiskFullMessage;
        case OutputFile::Problem::None:
        case OutputFile::Problem::Folder:
        case OutputFile::Problem::Other:
            break;
    }
    return kFileFailedMessage;
}

// Writes the units of the selected titles. A failure of the database or anything else that is
// not a problem of one title leaves it as an exception; the file is then dropped.
class TitleLoop {
  public:
    TitleLoop(const ExportOptions& options, Database& db, RunProgress& progress,
              ExportResult& result, const CatalogueReading& reading)
        : options_(options),
          db_(db),
          reading_(reading),
          progress_(progress),
          result_(result),
          catalogue_{db.catalogueFile(), db.catalogueIdentity()} {}

    // False when the file failed, nothing could be written or the run was stopped (the outcome
    // says which).
    bool execute(SelectedCodes selected, const QString& target) {
        if (!file_.create(target, catalogue_, [this] { return progress_.keepGoing(); }))
            return progress_.stopRequested() ? stopped() : fileFailed();
        result_.directOutput = file_.direct();
        // The code tables are read now, on this thread; the builders only read what was read.
        UnitBuilder units(options_, readCodeTables(db_), reading_.builderThreads);
        if (!file_.write(units.header()))
            return fileFailed();

        const long total = long(selected.size());
        progress_.start(total);
        // No statement can ask for a title whose key is no integer: it is left out first.
        for (QString& key : selected.unreadable) {
            result_.notWritten.push_back({0, kUnreadableKeyReason, std::move(key)});
            if (!titleFinished())
                return stopped();
        }
        // The titles come from memory, a batch at a time, in the order of the selection; a
        // batch is built while the next one is read.
        TitleReader titles(db_, titleSources(options_), std::move(selected.codes),
                           reading_.titlesPerBatch);
        bool fileOk = true;
        const bool allTitles = units.buildAll(titles, [&](const BuiltUnit& unit) {
            result_.copies += unit.copies;
            if (!handleUnit(unit)) {
                fileOk = false;
                return false;
            }
            return titleFinished();
        });
        if (!allTitles)
            return fileOk ? stopped() : fileFailed();
        if (units.sawNonNumericOrder())
            result_.notes << kNonNumericOrderNote;
        // An empty file in place of an earlier one would be a loss, not an export.
        if (total > 0 && result_.written == 0)
            return nothingWritten();
        if (!file_.write(units.footer()) || !file_.commit())
            return fileFailed();
        return true;
    }

  private:
    // Counts the title just handled and shows it; false when the user asks to stop.
    bool titleFinished() {
        const bool goOn = progress_.titleDone();
        ++result_.titles;
        return goOn;
    }

    // False when the unit could not be written.
    bool handleUnit(const BuiltUnit& unit) {
        if (!unit.bytes) {
            result_.notWritten.push_back({unit.code, unit.reason, {}});
            return true;
        }
        if (!file_.write(*unit.bytes))
            return false;
        ++result_.written;
        return true;
    }

    bool fileFailed() {
        file_.discard();
        result_.outcome = ExportResult::Outcome::FileFailed;
        result_.message = fileMessage(file_.failure().problem);
        result_.cause = file_.failure().cause;
        return false;
    }

    bool nothingWritten() {
        file_.discard();
        result_.outcome = ExportResult::Outcome::NothingWritten;
        result_.message = nothingWrittenText(result_);
        return false;
    }

    bool stopped() {
        file_.discard();
        result_.outcome = ExportResult::Outcome::Interrupted;
        return false;
    }

    const ExportOptions& options_;
    Database& db_;
    const CatalogueReading& reading_;
    RunProgress& progress_;
    ExportResult& result_;
    const CatalogueFile catalogue_;
    OutputFile file_;
};

// Tells the user how the run ended.
void report(ExportResult& result, ExportSurface& surface) {
    switch (result.outcome) {
        case ExportResult::Outcome::Finished:
            result.message = summaryText(result);
            surface.showMessage(result.message, MessageIcon::Information, detailsText(result));
            return;
        case ExportResult::Outcome::FileFailed:
            surface.showMessage(result.message, MessageIcon::Error, result.cause);
            surface.focusFileName();
            return;
        case ExportResult::Outcome::Interrupted:
            result.message = stoppedText(result);
            surface.showMessage(result.message, MessageIcon::Information, {});
            return;
        case ExportResult::Outcome::DatabaseFailed:
            surface.showErrorReport(result.message);
            result.message = errorReportText(result.message);
            return;
        case ExportResult::Outcome::NothingWritten:
            surface.showMessage(result.message, MessageIcon::Error, detailsText(result));
            return;
        case ExportResult::Outcome::CheckFailed:
            surface.showMessage(result.message, MessageIcon::Information, {});
            return;
    }
}

// The run from the selection on, with the window in its running state.
void runSelection(const ExportOptions& options, const QString& target, Database& db,
                  RunProgress& progress, ExportResult& result, const CatalogueReading& reading) {
    SelectedCodes codes;
    try {
        codes = selectTitleCodes(db, selectionStatement(options));
    } catch (const std::exception& e) {
        // The selection was rejected: nothing was created.
        result.outcome = progress.stopRequested() ? ExportResult::Outcome::Interrupted
                                                  : ExportResult::Outcome::DatabaseFailed;
        result.cause = QString::fromUtf8(e.what());
        result.message = result.cause;
        return;
    }
    result.selected = long(codes.size());
    try {
        if (TitleLoop(options, db, progress, result, reading).execute(std::move(codes), target))
            result.outcome = ExportResult::Outcome::Finished;
    } catch (const std::exception& e) {
        // The database failed (or the run could not go on): the file was dropped.
        result.cause = QString::fromUtf8(e.what());
        if (progress.stopRequested()) {
            result.outcome = ExportResult::Outcome::Interrupted;
            return;
        }
        result.outcome = ExportResult::Outcome::DatabaseFailed;
        result.message = kDatabaseFailedMessage + QLatin1Char('\n') + result.cause;
    }
}

}  // namespace

QString errorReportText(const QString& failure) {
    if (!failure.isEmpty() && failure.back() > QLatin1Char('.'))
        return failure + QLatin1Char('.');
    return failure;
}

QString summaryText(const ExportResult& result) {
    QStringList lines{QStringLiteral("编码MARC数据导出成功!"),
                      QStringLiteral("%1种，%2册 图书").arg(result.titles).arg(result.copies)};
    if (!result.notWritten.empty())
        lines << QStringLiteral("%1种未导出").arg(result.notWritten.size());
    if (result.selected == 0)
        lines << QStringLiteral("没有符合条件的图书");
    const long long seconds = result.milliseconds / 1000;
    QString taken =
        QStringLiteral("用时：%1秒").arg(double(result.milliseconds) / 1000.0, 0, 'f', 1);
    if (seconds >= 60)
        taken += QStringLiteral("（%1）").arg(ProgressLine::duration(seconds));
    lines << QStringLiteral("导出格式：") + result.formName
          << QStringLiteral("文件：") + QDir::toNativeSeparators(result.file) << taken;
    return lines.join(QStringLiteral("\r\n"));
}

QString stoppedText(const ExportResult& result) {
    if (result.directOutput) {
        return QStringLiteral("导出已停止，写到 %1 的数据不完整。")
            .arg(QDir::toNativeSeparators(result.file));
    }
    return kStoppedMessage + earlierFileKept(result);
}

QString nothingWrittenText(const ExportResult& result) {
    return QStringLiteral("所选的%1种图书都未能导出，没有写出文件！").arg(result.selected) +
           earlierFileKept(result);
}

ExportResult bbtExportClick(ExportForm& form, Database& db, ExportSurface& surface,
                            const CatalogueReading& reading) {
    QElapsedTimer clock;
    clock.start();
    ExportResult result;
    result.formName = form.outputFormName();
    result.message = checkOptions(form);
    if (!result.message.isEmpty()) {
        result.outcome = ExportResult::Outcome::CheckFailed;
        report(result, surface);
        return result;
    }
    // Fixed for the whole run: nothing the user does while it goes changes the file.
    const ExportOptions options = form.snapshot();
    const QString target = gbk::trimmed(form.edFileName.caption);
    result.file = target.isEmpty() ? target : QFileInfo(target).absoluteFilePath();
    const OutputFile::Failure refused =
        OutputFile::check(target, {db.catalogueFile(), db.catalogueIdentity()});
    if (refused.problem != OutputFile::Problem::None) {
        result.outcome = ExportResult::Outcome::FileFailed;
        result.message = fileMessage(refused.problem);
        result.cause = refused.problem == OutputFile::Problem::Folder
                           ? QStringLiteral("%1 是文件夹，请在它后面加上文件名。")
                                 .arg(QDir::toNativeSeparators(result.file))
                           : refused.cause;
        report(result, surface);
        return result;
    }

    {
        RunProgress progress(form, db, surface, ExportForm::kStopCaption);
        runSelection(options, target, db, progress, result, reading);
    }
    result.milliseconds = clock.elapsed();
    report(result, surface);
    return result;
}
