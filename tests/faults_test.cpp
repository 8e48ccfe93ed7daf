// What the user sees when things go wrong around an export: an output that cannot be written,
// a catalogue that is missing, corrupt, locked, incomplete or lost in the middle of a run, hostile
// barcode bounds, and Ctrl-C. Nothing crashes, and no failure is reported as a success.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "db/database.h"
#include "form/exportform.h"
#include "run/exportrun.h"
#include "support/batchcommand.h"
#include "support/catalogue.h"
#include "support/files.h"
#include "support/generator.h"
#include "support/marcreaders.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"
#include "support/smallexport.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");
const std::string kFileFailed = "创建文件失败！检查目录或文件名是否有错！";
const std::string kNoConnection = "数据库连接出错！！！";
const std::string kSuccess = "编码MARC数据导出成功!";

// A small generated catalogue whose every selected title is written.
class Faults : public SmallExport {};

// The file message, exit code 1, and no summary, in both export modes.
TEST_F(Faults, OutputThatCannotBeWrittenGivesTheFileMessage) {
    writeAll(dir_.filePath("plain"), "x");
    const QString outputs[] = {
        dir_.filePath("missing/Book.iso"),  // folder missing
        dir_.filePath("plain/Book.iso"),    // "folder" is a file
        dir_.path(),                        // the name of a folder
    };
    for (const char* format : {"marc", "csv"}) {
        for (const QString& output : outputs) {
            SCOPED_TRACE(std::string(format) + " " + output.toStdString());
            const BatchOutcome outcome = exportTo(output, {"--format", format});
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_THAT(outcome.err, HasSubstr(kFileFailed));
            EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
        }
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath("missing")));
}

// A folder or an earlier file that the user may not write, found before the run. Root may write
// anywhere, so then the command runs as the user nobody. A write-protected file would otherwise
// be replaced by the finished file, since renaming over it needs only the folder's permission;
// a writable file in a folder that takes no new file cannot be replaced, as the finished file
// is made in the folder first.
TEST_F(Faults, TargetWithoutWritePermissionIsSaidBeforeTheRun) {
    BatchCommand command(kCli);
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root without setpriv";
        command.setWrapper({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"});
        ASSERT_EQ(chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
    }
    const QString folder = dir_.filePath(QStringLiteral("readonly"));
    ASSERT_EQ(mkdir(folder.toLocal8Bit().constData(), 0755), 0);
    const QString writable = dir_.filePath(QStringLiteral("writable"));
    ASSERT_EQ(mkdir(writable.toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(chmod(writable.toLocal8Bit().constData(), 0777), 0);  // whatever the umask
    const QString protectedFile = writable + "/Book.iso";
    writeAll(protectedFile, "earlier export");
    ASSERT_EQ(chmod(protectedFile.toLocal8Bit().constData(), 0444), 0);
    const QString inProtectedFolder = folder + "/Earlier.iso";
    writeAll(inProtectedFolder, "earlier export");
    ASSERT_EQ(chmod(inProtectedFolder.toLocal8Bit().constData(), 0666), 0);
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);

    const struct {
        QString output;
        QString message;
    } cases[] = {
        {folder + "/Book.iso", kFolderNotWritableMessage},
        {inProtectedFolder, kFolderNotWritableMessage},
        {protectedFile, kFileFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        const BatchOutcome outcome =
            command.run({"--source", "sqlite:" + catalogue_, "--output", c.output, "--quiet"});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(c.message.toStdString()));
        EXPECT_THAT(outcome.err, HasSubstr("没有访问权限"));
    }
    EXPECT_FALSE(QFile::exists(folder + "/Book.iso"));
    EXPECT_EQ(readAll(protectedFile), "earlier export");
    EXPECT_EQ(readAll(inProtectedFolder), "earlier export");
    EXPECT_EQ(QDir(writable).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A pipe as the output. Without a reader the command waits for one, and Ctrl-C still stops
// it; a reader that goes away is a write failure with the file message, never a silent death.
TEST_F(Faults, PipeWithoutReaderOrWhoseReaderLeaves) {
    const QString fifo = dir_.filePath(QStringLiteral("out.fifo"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    {
        BatchCommand command(kCli);
        command.start({"--source", "sqlite:" + catalogue_, "--output", fifo, "--quiet"});
        EXPECT_FALSE(command.waitForEnd(1000)) << "waits for a reader";
        ::kill(pid_t(command.processId()), SIGINT);
        const BatchOutcome outcome = command.finish();
        EXPECT_EQ(outcome.exitCode, 130) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("导出已停止，没有写出文件。"));
    }
    {
        // More than a pipe holds, so the command is still writing when the reader leaves.
        const QString large = dir_.filePath(QStringLiteral("large.db"));
        GeneratorOptions options;
        options.titles = 3000;
        generateCatalogue(large.toStdString(), options);
        const int reader =
            ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        BatchCommand command(kCli);
        command.start({"--source", "sqlite:" + large, "--output", fifo, "--quiet"});
        ASSERT_TRUE(command.waitUntilWriting(fifo, 60000));
        ::close(reader);
        const BatchOutcome outcome = command.finish();
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(kFileFailed));
        EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
    }
}

TEST_F(Faults, CatalogueMissingCorruptOrLockedIsAConnectionError) {
    // Random bytes where the catalogue should be; it must stay as it is.
    const QString corrupt = dir_.filePath(QStringLiteral("corrupt.db"));
    QByteArray noise(65536, '\0');
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = char(random());
    writeAll(corrupt, noise);

    struct Case {
        const char* name;
        QString catalogue;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", dir_.filePath(QStringLiteral("missing.db")), "unable to open database file"},
        {"corrupt", corrupt, "file is not a database"},
        {"locked", catalogue_, "database is locked"},
    };
    // A writer holds an exclusive lock on the catalogue while the command runs.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(catalogue_.toLocal8Bit().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = dir_.filePath(QString::fromLatin1(c.name) + ".iso");
        const BatchOutcome outcome = BatchCommand(kCli).run(
            {"--source", "sqlite:" + c.catalogue, "--output", output, "--quiet"});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_THAT(outcome.err, HasSubstr(kNoConnection));
        EXPECT_THAT(outcome.err, HasSubstr(c.reason));
        EXPECT_FALSE(QFile::exists(output));
    }
    sqlite3_close(writer);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("missing.db"))));
    EXPECT_EQ(readAll(corrupt), noise.toStdString());
}

// A table the suite should have is gone: the statement that needs it fails, the run stops, and
// the user sees the database's text; nothing is written.
TEST_F(Faults, MissingTableIsReportedWithTheDatabaseText) {
    struct Case {
        const char* table;
        int exitCode;
        bool fileCreated;
    };
    const Case cases[] = {
        {"lib_bianma", 1, false},        // the selection itself
        {"lib_tiaoma", 1, false},        // the selection's copy condition
        {"lib_zhuangdinglx", 1, false},  // every title's binding look-up
        {"lib_cunfang", 1, false},       // the window's creation
    };
    const QString pristine = dir_.filePath(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(catalogue_, pristine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QFile::remove(catalogue_);
        ASSERT_TRUE(QFile::copy(pristine, catalogue_));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(catalogue_.toLocal8Bit().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, ("drop table " + std::string(c.table)).c_str(), nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        QFile::remove(output_);

        const BatchOutcome outcome = exportTo(output_);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("no such table: " + std::string(c.table)));
        EXPECT_EQ(QFile::exists(output_), c.fileCreated);
        if (c.exitCode == 1) {
            EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
        }
    }
}

// Bounds are typed by people and may hold quotes: they select the barcodes they say, in the
// selection and in the holdings, and never widen or break the statement.
TEST(BarcodeBounds, WithQuotesSelectWhatTheySay) {
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.db"));
    {
        Catalogue cat(path.toStdString());
        cat.exec("insert into lib_cunfang values (1, '总库')");
        const std::vector<std::pair<int, std::string>> copies{
            {1, "Q'01"}, {1, "Q'05"}, {1, "R'01"}, {2, "Q'20"}, {3, "R'02"}};
        for (int code = 1; code <= 3; ++code) {
            cat.execBound(
                "insert into lib_bianma (bm_code, bm_bookno, bm_date, bm_name) values "
                "(?1, 'I1/1', '2024-01-01 00:00:00', '书')",
                {std::to_string(code)});
        }
        for (const auto& [code, barcode] : copies) {
            cat.execBound(
                "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, "
                "tm_initdate) values (?1, ?2, '1', '0', '2024-02-01 00:00:00')",
                {std::to_string(code), barcode});
        }
    }
    struct Case {
        const char* bounds;
        std::vector<std::string> barcodes;  // 905 $b of the records written, in order
    };
    const Case cases[] = {
        {"Q'00:Q'10", {"Q'01", "Q'05"}},
        {"Q'00:Q'99", {"Q'01", "Q'05", "Q'20"}},
        {"R'01:R'02", {"R'01", "R'02"}},
        // An attempt to widen the range selects nothing.
        {"' or ''=':' or ''='", {}},
        {"'):')", {}},
    };
    const QString output = dir.filePath(QStringLiteral("Book.iso"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bounds);
        const BatchOutcome outcome =
            BatchCommand(kCli).run({"--source", "sqlite:" + path, "--output", output, "--barcodes",
                                    QString::fromUtf8(c.bounds), "--any-length-range", "--quiet"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        const FileReading reading = readExportFile(readAll(output), {"905b"});
        EXPECT_THAT(reading.problems, IsEmpty());
        std::vector<std::string> barcodes;
        for (const std::string& value : reading.values)
            barcodes.push_back(value.substr(value.find(": ") + 2));
        EXPECT_EQ(barcodes, c.barcodes);
    }
}

// The catalogue disappears under a running export (here: its file is overwritten, as when the
// server goes away). The run stops at the next batch it reads with the database's text, writes
// nothing and leaves the earlier file as it was, instead of reporting a success. A batch is
// read while the one before it is built: the loss during the first batch's titles is met by the
// read of the third, after the second batch's titles.
TEST(ConnectionLost, StopsTheRunAndWritesNothing) {
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.db"));
    GeneratorOptions options;
    options.titles = 2000;
    CatalogueReading reading;
    reading.titlesPerBatch = 500;
    generateCatalogue(path.toStdString(), options);

    class LosingSurface : public ExportSurface {
      public:
        explicit LosingSurface(QString path) : path_(std::move(path)) {}
        bool processPendingInput() override {
            if (++titles == 3)
                writeAll(path_, QByteArray(8192, '\x55'));
            return true;
        }
        void showMessage(const QString& text, MessageIcon, const QString& detail) override {
            message = text.toStdString();
            details = detail.toStdString();
        }
        void showErrorReport(const QString& failure) override { message = failure.toStdString(); }
        int titles = 0;
        std::string message;
        std::string details;

      private:
        QString path_;
    };

    const QString pristine = dir.filePath(QStringLiteral("pristine.db"));
    ASSERT_TRUE(QFile::copy(path, pristine));
    const QString sources[] = {"sqlite:" + path, OdbcConfig::connectionString(path)};
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(pristine, path));
        const QString output = dir.filePath(QStringLiteral("Book.iso"));
        std::unique_ptr<Database> db = Database::open(source, {}, {});
        ExportForm form;
        form.FormCreate(*db, QDateTime::currentDateTime(), dir.path() + "/", 96);
        form.edFileName.caption = output;
        writeAll(output, "earlier export");
        LosingSurface surface(path);

        const ExportResult result = bbtExportClick(form, *db, surface, reading);
        ASSERT_GT(result.selected, 3 * 500);
        EXPECT_EQ(result.outcome, ExportResult::Outcome::DatabaseFailed);
        EXPECT_EQ(result.titles, 2 * 500);
        EXPECT_THAT(surface.message, HasSubstr(kDatabaseFailedMessage.toStdString()));
        EXPECT_THAT(surface.message, Not(HasSubstr(kSuccess)));
        EXPECT_EQ(readAll(output), "earlier export");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }
}

// Ctrl-C, SIGTERM or SIGHUP while the records go to an ordinary file: the command stops after
// the title in hand, says how far it got, exits with 128 and the signal's number, and leaves the
// earlier file of that name as it was, with no temporary file beside it.
TEST(Interrupt, LeavesTheEarlierFileAsItWas) {
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.db"));
    GeneratorOptions options;
    options.titles = 20000;  // long enough to be caught while it writes
    generateCatalogue(path.toStdString(), options);
    const QString output = dir.filePath(QStringLiteral("Book.iso"));

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        writeAll(output, "earlier export");
        BatchCommand command(kCli);
        command.start({"--source", "sqlite:" + path, "--output", output, "--quiet"});
        // The output is opened when the loop over the titles starts.
        ASSERT_TRUE(command.waitUntilWriting(output, 120000));
        ::kill(pid_t(command.processId()), signal);
        const BatchOutcome outcome = command.finish();

        EXPECT_EQ(outcome.exitCode, 128 + signal) << outcome.err;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(outcome.err, match,
                                      std::regex(R"(停止前已处理 (\d+) / (\d+) 种图书。)")))
            << outcome.err;
        EXPECT_GE(std::stol(match[1]), 1);  // the title in hand is finished first
        EXPECT_LT(std::stol(match[1]), std::stol(match[2]));
        EXPECT_THAT(outcome.err, HasSubstr("导出已停止，没有写出文件。\n原有的文件 " +
                                           output.toStdString() + " 保持不变。\n"));
        EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
        EXPECT_EQ(readAll(output), "earlier export");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

}  // namespace
