#include "cli/clirun.h"

#include <unistd.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "app/connectionstore.h"
#include "cli/cliargs.h"
#include "cli/cliflags.h"
#include "cli/stopsignals.h"
#include "cli/terminal.h"
#include "common/gbk.h"
#include "common/localfile.h"
#include "db/database.h"
#include "form/exportform.h"
#include "run/checkreport.h"
#include "run/checkrun.h"
#include "run/exportrun.h"
#include "run/outputfile.h"
#include "run/preview.h"
#include "run/processsetup.h"
#include "run/progressline.h"
#include "run/selection.h"

namespace {

void print(std::FILE* stream, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// The batch command's side of the run: progress on stderr, the messages kept for the end.
class CliSurface : public ExportSurface {
  public:
    explicit CliSurface(bool showProgress) : showProgress_(showProgress) { clock_.start(); }

    void titleDone(long done, long total) override {
        if (!showProgress_)
            return;
        if (const auto reading = progress_.update(done, total, clock_.elapsed())) {
            QString line = ProgressLine::text(*reading);
            // A shorter line covers the one before it.
            const int width = displayWidth(line);
            if (width < drawnWidth_)
                line += QString(drawnWidth_ - width, QLatin1Char(' '));
            drawnWidth_ = width;
            std::fprintf(stderr, "\r%s", line.toUtf8().constData());
            std::fflush(stderr);
        }
    }
    bool processPendingInput() override { return !stopsignals::received(); }
    void showMessage(const QString& text, MessageIcon, const QString& details) override {
        message_ = text;
        details_ = details;
    }
    void showErrorReport(const QString& failure) override {
        message_ = errorReportText(failure);
        details_.clear();
    }

    void endProgress() {
        if (drawnWidth_ > 0)
            std::fputs("\n", stderr);
    }
    const QString& message() const { return message_; }
    const QString& details() const { return details_; }

  private:
    bool showProgress_;
    ProgressLine progress_;
    QElapsedTimer clock_;
    int drawnWidth_ = 0;
    QString message_;
    QString details_;
};

std::unique_ptr<Database> connect(const CliOptions& o, const ConnectionWrapper& wrap) {
    if (o.source)
        return Database::open(*o.source, o.user.value_or(QString()), o.password.value_or(QString()),
                              o.limits, wrap);
    const ConnectionParameters stored = readConnectionParameters();
    checkStoredOdbcName(stored.odbcName);
    return Database::open(stored.odbcName, o.user.value_or(stored.user),
                          o.password.value_or(stored.password), o.limits, wrap);
}

int dryRun(ExportForm& form, Database& db) {
    const QString check = checkOptions(form);
    if (!check.isEmpty()) {
        print(stderr, check);
        return 1;
    }
    const std::vector<std::string> lines = selectionStatement(form.snapshot());
    QStringList statement;
    for (const std::string& line : lines)
        statement << gbk::toUnicode(line);
    print(stdout, statement.join(QLatin1Char('\n')));
    try {
        print(stdout,
              QStringLiteral("符合条件的图书：%1种").arg(selectTitleCodes(db, lines).size()));
    } catch (const std::exception& e) {
        print(stderr, errorReportText(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

// The first titles as the window's preview shows them, on stdout; nothing is written.
int preview(ExportForm& form, Database& db, long count, bool quiet) {
    const QString check = checkOptions(form);
    if (!check.isEmpty()) {
        print(stderr, check);
        return 1;
    }
    try {
        const Preview shown = previewTitles(form.snapshot(), db, count);
        std::fputs(shown.text.c_str(), stdout);
        std::fflush(stdout);
        if (!quiet)
            print(stderr, previewCaption(shown, form.outputFormName()));
    } catch (const std::exception& e) {
        print(stderr, errorReportText(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

// The findings in `target` (UTF-8) through the output file, which keeps an earlier file when it
// fails. False with the message printed when it cannot be written.
bool writeReport(const QString& target, Database& db, const std::string& lines) {
    OutputFile file;
    if (file.create(target, {db.catalogueFile(), db.catalogueIdentity()},
                    [] { return !stopsignals::received(); }) &&
        file.write(lines) && file.commit())
        return true;
    print(stderr, reportFileMessage(file.failure(), target));
    return false;
}

// The check instead of the export: one line per finding on stdout or in the --output file,
// the number of each kind on stderr. Exit code 0 without errors, 3 with.
int check(ExportForm& form, Database& db, const CliOptions& o) {
    QElapsedTimer timer;
    timer.start();
    const QString target = gbk::trimmed(o.output);
    // A file that cannot be written is said before the selection is checked.
    if (!target.isEmpty()) {
        const OutputFile::Failure refused =
            OutputFile::check(target, {db.catalogueFile(), db.catalogueIdentity()});
        if (refused.problem != OutputFile::Problem::None) {
            print(stderr, reportFileMessage(refused, target));
            return 1;
        }
    }
    CliSurface surface(!o.quiet && isatty(STDERR_FILENO));
    CheckResult result;
    {
        const stopsignals::CancelOnSignal stopStatements(db);
        result = checkSelection(form, db, surface);
    }
    surface.endProgress();
    // A statement stopped by the signal fails the check: it was the signal that stopped it.
    if (result.outcome == ExportResult::Outcome::Interrupted ||
        (result.outcome == ExportResult::Outcome::DatabaseFailed && stopsignals::received())) {
        print(stderr, kCheckStoppedMessage + QStringLiteral("\n停止前已检查 %1 / %2 种图书。")
                                                 .arg(result.titles)
                                                 .arg(result.selected));
        return stopsignals::exitCode();
    }
    if (result.outcome != ExportResult::Outcome::Finished) {
        print(stderr, surface.message());
        return 1;
    }
    std::string lines;
    for (const CheckFinding& finding : result.findings)
        lines += findingLine(finding).toUtf8().toStdString() + "\n";
    if (target.isEmpty()) {
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);
    } else if (!writeReport(target, db, lines)) {
        return 1;
    }
    print(stderr, countLines(result).join(QLatin1Char('\n')));
    if (o.stats) {
        print(stderr, QStringLiteral("titles %1, findings %2, statements %3, seconds %4")
                          .arg(result.titles)
                          .arg(result.findings.size())
                          .arg(db.statementsExecuted())
                          .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2));
    }
    return result.hasErrors() ? 3 : 0;
}

// Whether the records go to standard output (--output /dev/stdout | gzip), where the summary
// must not follow them.
bool writesToStdout(const QString& output) {
    const auto file = localfile::identityOf(localfile::encodeName(gbk::trimmed(output)));
    return file && file == localfile::identityOf(STDOUT_FILENO);
}

int report(const ExportResult& result, const CliSurface& surface, bool toStdout) {
    // A statement stopped by the signal fails the run: it was the signal that stopped it.
    const bool stopped =
        result.outcome == ExportResult::Outcome::DatabaseFailed && stopsignals::received() != 0;
    switch (stopped ? ExportResult::Outcome::Interrupted : result.outcome) {
        case ExportResult::Outcome::Finished:
            print(toStdout ? stderr : stdout, surface.message());
            if (!surface.details().isEmpty())
                print(stderr, surface.details());
            return result.notWritten.empty() ? 0 : 3;
        case ExportResult::Outcome::Interrupted:
            print(stderr, stoppedText(result) + QStringLiteral("\n停止前已处理 %1 / %2 种图书。")
                                                    .arg(result.titles)
                                                    .arg(result.selected));
            return stopsignals::exitCode();
        case ExportResult::Outcome::FileFailed:
            print(stderr, surface.message());
            if (!result.cause.isEmpty())
                print(stderr, result.cause);
            return 1;
        case ExportResult::Outcome::NothingWritten:
            print(stderr, surface.message());
            print(stderr, surface.details());
            return 1;
        case ExportResult::Outcome::CheckFailed:
        case ExportResult::Outcome::DatabaseFailed:
            break;
    }
    print(stderr, surface.message());
    return 1;
}

}  // namespace

int runCli(const QStringList& arguments, const ConnectionWrapper& wrap) {
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.error.isEmpty()) {
        print(stderr,
              QStringLiteral("cnmarc-export-cli: %1\n用 --help 查看所有选项。").arg(parsed.error));
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        print(stdout, helpText());
        return 0;
    }
    if (options.version) {
        print(stdout, versionText());
        return 0;
    }
    prepareProcessForRuns();
    stopsignals::install();

    std::unique_ptr<Database> db;
    ExportForm form;
    {
        // Nothing is written until the run starts: a signal ends the command at once, also
        // while a server keeps it waiting.
        const stopsignals::ExitAtOnce nothingWritten;
        try {
            db = connect(options, wrap);
        } catch (const std::exception& e) {
            QString text = QStringLiteral("数据库连接出错！！！\n") + QString::fromUtf8(e.what());
            if (!options.source)
                text += QStringLiteral("\n") + setupAdvice();
            print(stderr, text);
            return 1;
        }
        try {
            form.FormCreate(*db, QDateTime::currentDateTime(), QString(), 96);
        } catch (const std::exception& e) {
            // The window opens all the same, but a scheduled export must not go on with stores,
            // settings or the institution name missing: every record would quietly be wrong.
            print(stderr, errorReportText(QString::fromUtf8(e.what())));
            return 1;
        }
        const QString unknown = applyOptions(options, form);
        if (!unknown.isEmpty()) {
            print(stderr, QStringLiteral("cnmarc-export-cli: %1").arg(unknown));
            return 2;
        }
        if (options.dryRun)
            return dryRun(form, *db);
        if (options.preview)
            return preview(form, *db, *options.preview, options.quiet);
    }
    if (options.check)
        return check(form, *db, options);
    // Scripts rely on the flags: the form is theirs, whatever the name says.
    if (const QString mismatch = form.nameMismatch(options.output); !mismatch.isEmpty()) {
        print(stderr, QStringLiteral("cnmarc-export-cli: 警告：%1；按所给的选项导出，文件名不变。")
                          .arg(mismatch));
    }

    QElapsedTimer timer;
    timer.start();
    CliSurface surface(!options.quiet && isatty(STDERR_FILENO));
    const bool toStdout = writesToStdout(options.output);
    ExportResult result;
    {
        const stopsignals::CancelOnSignal stopStatements(*db);
        result = bbtExportClick(form, *db, surface);
    }
    surface.endProgress();
    const int code = report(result, surface, toStdout);
    if (options.stats) {
        print(stderr, QStringLiteral("titles %1, copies %2, written %3, not written %4, "
                                     "statements %5, seconds %6")
                          .arg(result.titles)
                          .arg(result.copies)
                          .arg(result.written)
                          .arg(result.notWritten.size())
                          .arg(db->statementsExecuted())
                          .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 2));
    }
    return code;
}
