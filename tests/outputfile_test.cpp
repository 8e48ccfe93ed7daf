// The output file at its edges, through the real batch command on real files: the catalogue is
// never replaced, whatever name it is opened or reached by; a name the file system takes works
// whatever its length, one it does not take fails before the run with the system's reason;
// nothing is left beside the target when the command is killed, and on a file system without
// unnamed files nothing but the earlier file when it is stopped; pipes, sockets and devices given
// as descriptors are written as they are; a full disk is said as such; names that are no UTF-8
// reach the file system as the bytes given.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "run/exportrun.h"
#include "support/batchcommand.h"
#include "support/files.h"
#include "support/generator.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"
#include "support/smallexport.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kSuccess = "编码MARC数据导出成功!";

class OutputFileEdges : public SmallExport {
  protected:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        large_ = new QTemporaryDir;
        GeneratorOptions options;
        options.titles = 20000;  // long enough to be caught while it writes
        generateCatalogue(large_->filePath(QStringLiteral("large.db")).toStdString(), options);
    }
    static void TearDownTestSuite() {
        delete large_;
        large_ = nullptr;
    }

    void SetUp() override {
        SmallExport::SetUp();
        // What every export of the catalogue holds, written to an ordinary file.
        const QString plain = dir_.filePath(QStringLiteral("plain.iso"));
        ASSERT_EQ(exportTo(plain).exitCode, 0);
        expected_ = readAll(plain);
        ASSERT_EQ(perlMarcRecord(expected_).output.rfind("records: ", 0), 0u);
        QFile::remove(plain);
    }

    // A copy of the large catalogue in the test's folder.
    QString largeCatalogue() {
        const QString path = dir_.filePath(QStringLiteral("large.db"));
        EXPECT_TRUE(QFile::copy(large_->filePath(QStringLiteral("large.db")), path));
        return path;
    }

    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    static QTemporaryDir* large_;
    std::string expected_;
};

QTemporaryDir* OutputFileEdges::large_ = nullptr;

// SQLite takes a URI as well as a path: the file it opens is compared, not the text, so neither
// the catalogue nor a companion of it is ever the output, whichever way each is named.
TEST_F(OutputFileEdges, CatalogueOpenedThroughAUriIsNeverTheOutput) {
    const std::string before = readAll(catalogue_);
    const QString sources[] = {"file:" + catalogue_, "file:lib.db?mode=ro", "file://" + catalogue_,
                               "file:./lib.db?immutable=1"};
    const QString outputs[] = {catalogue_, "lib.db", catalogue_ + "-wal", "./lib.db-journal",
                               "lib.db-shm"};
    for (const QString& source : sources) {
        for (const QString& output : outputs) {
            SCOPED_TRACE((source + " -> " + output).toStdString());
            BatchCommand command(kCli);
            command.setWorkingDirectory(dir_.path());
            const BatchOutcome outcome =
                command.run({"--source", "sqlite:" + source, "--output", output, "--quiet"});
            EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
            EXPECT_THAT(outcome.err, HasSubstr(kSameAsCatalogueMessage.toStdString()));
            EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
            EXPECT_EQ(readAll(catalogue_), before);
            EXPECT_EQ(entries(), QStringList{"lib.db"});
        }
    }
}

// The catalogue is renamed onto the output's name while the command is held: the run reads on
// from the file it opened, and at the end refuses to replace it, with the message that says so.
TEST_F(OutputFileEdges, CatalogueRenamedOntoTheOutputDuringTheRunIsKept) {
    const QString catalogue = largeCatalogue();
    const std::string before = readAll(catalogue);
    writeAll(output_, "earlier export");
    BatchCommand command(kCli);
    command.start({"--source", "sqlite:" + catalogue, "--output", output_, "--quiet"});
    ASSERT_TRUE(command.waitUntilWriting(output_, 120000));
    const pid_t pid = pid_t(command.processId());
    ::kill(pid, SIGSTOP);
    ASSERT_EQ(std::rename(catalogue.toLocal8Bit().constData(), output_.toLocal8Bit().constData()),
              0);
    ::kill(pid, SIGCONT);
    const BatchOutcome outcome = command.finish();

    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr(kSameAsCatalogueMessage.toStdString()));
    EXPECT_THAT(outcome.err, Not(HasSubstr(kFileFailedMessage.toStdString())));
    EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
    EXPECT_TRUE(readAll(output_) == before) << "the catalogue was replaced";
    EXPECT_EQ(entries(), (QStringList{"Book.iso", "lib.db"}));
}

// A name of n bytes in a folder: Chinese characters (three bytes each in UTF-8) and ".iso".
QString nameOfBytes(int n) {
    QString name = QStringLiteral(".iso");
    int bytes = 4;
    for (; bytes + 3 <= n; bytes += 3)
        name.prepend(QStringLiteral("书"));
    return QString(n - bytes, QLatin1Char('x')) + name;
}

// The temporary file's name does not grow with the target's: every name the file system takes
// works, and one it does not take fails before the run with the file system's reason.
TEST_F(OutputFileEdges, NameWorksWhateverItsLengthOrFailsWithTheSystemsReason) {
    const struct {
        int bytes;
        bool fits;
    } cases[] = {{200, true}, {247, true},  {248, true}, {252, true},
                 {255, true}, {256, false}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString name = nameOfBytes(c.bytes);
        ASSERT_EQ(name.toUtf8().size(), c.bytes);
        const QString output = dir_.filePath(name);
        if (c.fits)
            writeAll(output, "earlier export");
        const BatchOutcome outcome = exportTo(output);
        if (c.fits) {
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_THAT(outcome.out, HasSubstr(kSuccess));
            EXPECT_TRUE(readAll(output) == expected_);
            EXPECT_EQ(entries(), (QStringList{"lib.db", name}));
            QFile::remove(output);
        } else {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_THAT(outcome.err, HasSubstr(kFileFailedMessage.toStdString()));
            EXPECT_THAT(outcome.err, HasSubstr("文件名太长"));
            EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
            EXPECT_EQ(entries(), QStringList{"lib.db"});
        }
    }
}

// A replaced file keeps its permissions; a new one gets what the user's file mask leaves of
// 0666, as any program's new file does.
TEST_F(OutputFileEdges, PermissionsOfAReplacedFileAndOfANewOne) {
    const auto modeOf = [](const QString& path) {
        struct stat s {};
        return ::stat(path.toLocal8Bit().constData(), &s) == 0 ? s.st_mode & 07777 : 0u;
    };
    writeAll(output_, "earlier export");
    ASSERT_EQ(::chmod(output_.toLocal8Bit().constData(), 0640), 0);
    BatchOutcome outcome = exportTo(output_);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(modeOf(output_), 0640u);

    const mode_t mask = ::umask(027);
    const QString fresh = dir_.filePath(QStringLiteral("New.iso"));
    outcome = exportTo(fresh);
    ::umask(mask);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(modeOf(fresh), 0640u);
    EXPECT_TRUE(readAll(fresh) == expected_);
}

// The file being written has no name until the run has finished: a command killed at any moment
// (kill -9, or a second Ctrl-C, which ends it at once) leaves the earlier file and nothing else.
TEST_F(OutputFileEdges, KilledCommandLeavesNothingBesideTheTarget) {
    const QString catalogue = largeCatalogue();
    const std::vector<int> cases[] = {{SIGKILL}, {SIGINT, SIGINT}};
    const QStringList kept{"Book.iso", "large.db", "lib.db"};
    for (const std::vector<int>& sent : cases) {
        SCOPED_TRACE(sent.size() == 1 ? "kill -9" : "Ctrl-C twice");
        for (const QString& entry : entries()) {
            if (!kept.contains(entry))
                QFile::remove(dir_.filePath(entry));  // what a case before left
        }
        writeAll(output_, "earlier export");
        BatchCommand command(kCli);
        command.start({"--source", "sqlite:" + catalogue, "--output", output_, "--quiet"});
        ASSERT_TRUE(command.waitUntilWriting(output_, 120000));
        for (const int signal : sent)
            ::kill(pid_t(command.processId()), signal);
        const BatchOutcome outcome = command.finish();
        EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
        EXPECT_EQ(readAll(output_), "earlier export");
        EXPECT_EQ(entries(), kept);
    }
}

// On a file system that cannot create a file without a name (a network share, FAT), the file is
// written under a short hidden name beside the target and renamed onto it at the end: the export
// replaces the earlier file and keeps its permissions; a stopped run removes the hidden file and
// keeps the earlier one; a name too long for the file system still fails before the run.
TEST_F(OutputFileEdges, WithoutUnnamedFilesAHiddenFileTakesTheirPlace) {
    const auto command = [] {
        auto command = std::make_unique<BatchCommand>(kCli);
        command->setEnvironment(QStringLiteral("LD_PRELOAD"),
                                QStringLiteral(CNMARC_NO_UNNAMED_FILES));
        // An AddressSanitizer build wants its runtime loaded first; the preload comes before it.
        command->setEnvironment(
            QStringLiteral("ASAN_OPTIONS"),
            qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
        return command;
    };
    const auto hiddenFiles = [this] {
        return entries().filter(QRegularExpression(QStringLiteral("^\\.cnmarc-")));
    };

    writeAll(output_, "earlier export");
    ASSERT_EQ(::chmod(output_.toLocal8Bit().constData(), 0640), 0);
    BatchOutcome outcome =
        command()->run({"--source", "sqlite:" + catalogue_, "--output", output_, "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(readAll(output_) == expected_);
    struct stat s {};
    ASSERT_EQ(::stat(output_.toLocal8Bit().constData(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (QStringList{"Book.iso", "lib.db"}));

    const QString catalogue = largeCatalogue();
    writeAll(output_, "earlier export");
    const auto running = command();
    running->start({"--source", "sqlite:" + catalogue, "--output", output_, "--quiet"});
    ASSERT_TRUE(running->waitUntilWriting(output_, 120000));
    EXPECT_EQ(hiddenFiles().size(), 1) << "the export does not write beside the target";
    ::kill(pid_t(running->processId()), SIGINT);
    outcome = running->finish();
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_EQ(readAll(output_), "earlier export");
    EXPECT_EQ(entries(), (QStringList{"Book.iso", "large.db", "lib.db"}));

    outcome = command()->run({"--source", "sqlite:" + catalogue_, "--output",
                              dir_.filePath(nameOfBytes(256)), "--quiet"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("文件名太长"));
    EXPECT_EQ(entries(), (QStringList{"Book.iso", "large.db", "lib.db"}));
}

// A descriptor given by name (/dev/stdout, /dev/fd/N) that is a pipe or a socket, and a device,
// are written as they are; the summary then stays off standard output.
TEST_F(OutputFileEdges, PipesSocketsAndDevicesAreWrittenDirectly) {
    // Standard output is a pipe, as in "cnmarc-export-cli --output /dev/stdout | gzip".
    BatchOutcome outcome = exportTo(QStringLiteral("/dev/stdout"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(outcome.out == expected_);
    EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
    EXPECT_THAT(outcome.err, HasSubstr(kSuccess));

    // A pipe as a process substitution, "--output >(cat > file)".
    const QString copy = dir_.filePath(QStringLiteral("copy.iso"));
    BatchCommand shell(QStringLiteral("/bin/bash"));
    outcome = shell.run({"-c",
                         "exec 3> >(cat > \"$2\"); \"$0\" --source \"sqlite:$1\" --output "
                         "/dev/fd/3 --quiet; status=$?; exec 3>&-; wait $!; exit $status",
                         kCli, catalogue_, copy});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(readAll(copy) == expected_);

    // Standard output is a socket.
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    outcome = BatchCommand(kCli).runBytes(
        {"--source", "sqlite:" + catalogue_.toStdString(), "--output", "/dev/stdout", "--quiet"},
        sockets[1]);
    ::close(sockets[1]);
    std::string received;
    char buffer[65536];
    for (ssize_t n; (n = ::read(sockets[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, std::size_t(n));
    ::close(sockets[0]);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(received == expected_);

    // A device.
    outcome = exportTo(QStringLiteral("/dev/null"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(entries(), (QStringList{"copy.iso", "lib.db"}));
}

// A full disk is said as such, with its reason, in both export modes.
TEST_F(OutputFileEdges, FullDiskIsSaidAsSuch) {
    for (const char* format : {"marc", "csv"}) {
        SCOPED_TRACE(format);
        const BatchOutcome outcome = exportTo(QStringLiteral("/dev/full"), {"--format", format});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_THAT(outcome.err, HasSubstr(kDiskFullMessage.toStdString()));
        EXPECT_THAT(outcome.err, HasSubstr("磁盘空间不足"));
        EXPECT_THAT(outcome.out, Not(HasSubstr(kSuccess)));
    }
}

// Names that are no UTF-8 go to the file system as the bytes given: they are not taken for the
// names their text would show (each stray byte read as U+FFFD, which is EF BF BD in UTF-8).
TEST_F(OutputFileEdges, NamesThatAreNoUtf8AreTheBytesGiven) {
    const std::string folder = QFile::encodeName(dir_.path()).toStdString() + "/";
    const std::string catalogue = folder + "\xFE.db";
    const std::string output = folder + "\xFE.iso";
    const std::string lookalike = folder + "\xEF\xBF\xBD";
    ASSERT_EQ(std::rename(catalogue_.toLocal8Bit().constData(), catalogue.c_str()), 0);
    writeAll(QString::fromStdString(lookalike + ".db"), "not a catalogue");
    writeAll(QString::fromStdString(lookalike + ".iso"), "earlier export");

    const BatchOutcome outcome = BatchCommand(kCli).runBytes(
        {"--source", "sqlite:" + catalogue, "--output", output, "--quiet"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // QFile cannot name it either: read through the C library.
    std::string written;
    std::FILE* file = std::fopen(output.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        written.append(buffer, n);
    std::fclose(file);
    EXPECT_TRUE(written == expected_);
    EXPECT_EQ(readAll(QString::fromStdString(lookalike + ".db")), "not a catalogue");
    EXPECT_EQ(readAll(QString::fromStdString(lookalike + ".iso")), "earlier export");
}

}  // namespace
