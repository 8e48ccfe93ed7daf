#include "cli/clirun.h"

#include <unistd.h>
#include <QDateTime>
#include <QElapsedTimer>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/connectionstore.h"
#include "cli/cliargs.h"
#include "cli/progressline.h"
#include "common/gbk.h"
#include "db/database.h"
#include "export/exportform.h"
#include "export/exportrun.h"

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void onInterrupt(int) {
    interruptRequested = 1;
    // A second Ctrl-C ends the program at once, e.g. while a statement is still running.
    std::signal(SIGINT, SIG_DFL);
}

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
    CliSurface(const ExportForm& form, bool showProgress)
        : form_(form), showProgress_(showProgress) {
        clock_.start();
    }

    bool processPendingInput() override {
        ++titles_;  // called once per title
        if (showProgress_) {
            // The total is the one the window's counter shows.
            const long total = form_.lbNum.caption.section(QStringLiteral(" / "), 1).toLong();
            if (const auto line = progress_.update(titles_, total, clock_.elapsed())) {
                shown_ = *line;
                std::fprintf(stderr, "\r%s", shown_.toUtf8().constData());
                std::fflush(stderr);
            }
        }
        return !interruptRequested;
    }
    void showMessage(const QString& text, MessageIcon, const QString& details) override {
        message_ = text;
        details_ = details;
    }
    void showErrorReport(const QString& failure) override { message_ = errorReportText(failure); }

    void endProgress() {
        if (!shown_.isEmpty())
            std::fputs("\n", stderr);
    }
    const QString& message() const { return message_; }
    const QString& details() const { return details_; }

  private:
    const ExportForm& form_;
    bool showProgress_;
    ProgressLine progress_;
    QElapsedTimer clock_;
    long titles_ = 0;
    QString shown_;
    QString message_;
    QString details_;
};

std::unique_ptr<Database> connect(const CliOptions& o) {
    if (o.source)
        return Database::open(*o.source, o.user.value_or(QString()),
                              o.password.value_or(QString()));
    const ConnectionParameters stored = readConnectionParameters();
    return Database::open(stored.odbcName, o.user.value_or(stored.user),
                          o.password.value_or(stored.password));
}

int dryRun(ExportForm& form, Database& db) {
    RunState run;
    const QString check = checkOptions(form, run);
    if (!check.isEmpty()) {
        print(stderr, check);
        return 1;
    }
    const std::vector<std::string> lines = selectionStatement(form, run.storeIds);
    QStringList statement;
    for (const std::string& line : lines)
        statement << gbk::toUnicode(line);
    print(stdout, statement.join(QLatin1Char('\n')));
    try {
        print(stdout,
              QStringLiteral("titles selected: %1").arg(selectTitleCodes(db, lines).size()));
    } catch (const std::exception& e) {
        print(stderr, errorReportText(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}

int report(const ExportResult& result, const CliSurface& surface, const ExportForm& form) {
    switch (result.outcome) {
        case ExportResult::Outcome::Finished:
            print(stdout, surface.message());
            if (result.notWritten.empty())
                return 0;
            print(stderr, surface.details());
            return 3;
        case ExportResult::Outcome::Interrupted:
            print(stderr,
                  QStringLiteral("interrupted after %1 of %2 titles; the partial file is left: %3")
                      .arg(result.titles)
                      .arg(result.selected)
                      .arg(gbk::trimmed(form.edFileName.caption)));
            return 130;
        case ExportResult::Outcome::CheckFailed:
        case ExportResult::Outcome::FileFailed:
        case ExportResult::Outcome::DatabaseFailed:
            break;
    }
    print(stderr, surface.message());
    return 1;
}

}  // namespace

int runCli(const QStringList& arguments) {
    const ParsedArguments parsed = parseArguments(arguments);
    if (!parsed.error.isEmpty()) {
        print(stderr, QStringLiteral("cnmarc-export-cli: %1\nTry --help.").arg(parsed.error));
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        print(stdout, helpText());
        return 0;
    }
    std::signal(SIGINT, onInterrupt);

    std::unique_ptr<Database> db;
    try {
        db = connect(options);
    } catch (const std::exception& e) {
        print(stderr, QStringLiteral("数据库连接出错！！！\n") + QString::fromUtf8(e.what()));
        return 1;
    }

    ExportForm form;
    try {
        form.FormCreate(*db, QDateTime::currentDateTime(), QString(), 96);
    } catch (const std::exception& e) {
        // As in the window: reported, and the run goes on with the steps done.
        print(stderr, errorReportText(QString::fromUtf8(e.what())));
    }
    const QString unknown = applyOptions(options, form);
    if (!unknown.isEmpty()) {
        print(stderr, QStringLiteral("cnmarc-export-cli: %1").arg(unknown));
        return 2;
    }
    if (options.dryRun)
        return dryRun(form, *db);

    QElapsedTimer timer;
    timer.start();
    CliSurface surface(form, !options.quiet && isatty(STDERR_FILENO));
    const ExportResult result = bbtExportClick(form, *db, surface);
    surface.endProgress();
    const int code = report(result, surface, form);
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
