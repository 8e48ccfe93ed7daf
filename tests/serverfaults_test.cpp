// The batch command against a SQL Server in trouble, through the real FreeTDS driver: listeners
// on 127.0.0.1 that accept and stay silent, close at once or reset the connection, and Ctrl-C
// while the command waits for one. Then the first set-up: no stored connection, a stored
// connection string cut at its first ";", and the quoted form that works.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "support/batchcommand.h"
#include "support/catalogue.h"
#include "support/faultlistener.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const QString kCli = QStringLiteral(CNMARC_BINARY_DIR "/src/cli/cnmarc-export-cli");
const std::string kNoConnection = "数据库连接出错！！！";
const std::string kTimeout = "连接数据库超时";

QTemporaryDir* folder = nullptr;

class ServerFaults : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        folder = new QTemporaryDir;
        // The FreeTDS driver, registered for this test's processes only.
        OdbcConfig(folder->path(), {});
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

  protected:
    static QString source(const FaultListener& listener) {
        return QStringLiteral(
                   "DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=%1;DATABASE=LibDB;TDS_Version=7.4")
            .arg(listener.port());
    }
    QString output() const { return folder->filePath(QStringLiteral("Book.iso")); }
};

TEST_F(ServerFaults, ASilentServerIsALoginTimeoutNamingTheServerAndTheSeconds) {
    FaultListener listener(FaultListener::Behaviour::Silent);
    QElapsedTimer clock;
    clock.start();
    const BatchOutcome outcome = BatchCommand(kCli).run(
        {"--source", source(listener), "--login-timeout", "2", "--output", output(), "--quiet"});
    const qint64 waited = clock.elapsed();

    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr(kNoConnection));
    EXPECT_THAT(outcome.err, HasSubstr(kTimeout));
    EXPECT_THAT(outcome.err, HasSubstr("127.0.0.1"));
    EXPECT_THAT(outcome.err, HasSubstr(std::to_string(listener.port())));
    EXPECT_THAT(outcome.err, HasSubstr("2 秒"));
    EXPECT_EQ(outcome.out, "");
    EXPECT_GE(listener.accepted(), 1);
    EXPECT_GE(waited, 1900);
    EXPECT_LT(waited, 8000);
    EXPECT_FALSE(QFile::exists(output()));
}

TEST_F(ServerFaults, AServerThatClosesOrResetsIsAConnectionError) {
    for (const auto behaviour :
         {FaultListener::Behaviour::Close, FaultListener::Behaviour::Reset}) {
        SCOPED_TRACE(behaviour == FaultListener::Behaviour::Close ? "close" : "reset");
        FaultListener listener(behaviour);
        QElapsedTimer clock;
        clock.start();
        const BatchOutcome outcome = BatchCommand(kCli).run(
            {"--source", source(listener), "--login-timeout", "5", "--output", output()});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr(kNoConnection));
        EXPECT_THAT(outcome.err, HasSubstr("[FreeTDS]"));
        EXPECT_THAT(outcome.err, Not(HasSubstr(kTimeout)));
        EXPECT_EQ(outcome.out, "");
        EXPECT_GE(listener.accepted(), 1);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(QFile::exists(output()));
    }
}

// Ctrl-C or SIGTERM while the command waits for a silent server ends it at once with the usual
// exit code; nothing was written, and nothing is left behind.
TEST_F(ServerFaults, ASignalWhileWaitingForTheServerEndsTheCommandAtOnce) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        FaultListener listener(FaultListener::Behaviour::Silent);
        BatchCommand command(kCli);
        command.start({"--source", source(listener), "--output", output(), "--quiet"});
        QElapsedTimer waiting;
        waiting.start();
        while (listener.accepted() == 0 && waiting.elapsed() < 5000)
            command.waitForEnd(20);
        ASSERT_GE(listener.accepted(), 1);
        command.waitForEnd(300);  // the driver is now waiting for the server's answer
        ASSERT_TRUE(command.running());

        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(command.processId()), signal);
        const BatchOutcome outcome = command.finish();
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(outcome.exitCode, 128 + signal) << outcome.err;
        EXPECT_THAT(outcome.err, Not(HasSubstr(kTimeout)));
        EXPECT_FALSE(QFile::exists(output()));
        EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "only odbc.ini and odbcinst.ini";
    }
}

// The stored connection parameters as a new installation meets them.
class FirstSetUp : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        OdbcConfig(dir_.path(), {});
        catalogue_ = dir_.filePath(QStringLiteral("catalogue.db"));
        Catalogue cat(catalogue_.toStdString());
        cat.exec("insert into lib_regs values ('图书馆');");
    }

    // The batch command with the store in `xdg` (nothing stored when it holds no file).
    BatchOutcome runWithStore(const QByteArray& stored) {
        const QString xdg = dir_.filePath(QStringLiteral("xdg"));
        if (!stored.isEmpty()) {
            QDir().mkpath(xdg + "/TarnvikSoft");
            QFile conf(xdg + "/TarnvikSoft/Lib.conf");
            conf.open(QIODevice::WriteOnly);
            conf.write(stored);
        }
        BatchCommand command(kCli);
        command.setWrapper({"env", "XDG_CONFIG_DIRS=" + xdg});
        return command.run({"--dry-run", "--login-timeout", "2"});
    }

    QTemporaryDir dir_;
    QString catalogue_;
};

TEST_F(FirstSetUp, TheMessagesSayWhereTheParametersAreKeptAndHowToSetThem) {
    const std::string file =
        dir_.filePath(QStringLiteral("xdg/TarnvikSoft/Lib.conf")).toStdString();
    // Nothing stored: the default data source LibODBC, which this machine does not define.
    BatchOutcome outcome = runWithStore({});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr(kNoConnection));
    EXPECT_THAT(outcome.err, HasSubstr("还没有保存数据库连接参数"));
    EXPECT_THAT(outcome.err, HasSubstr(file));
    EXPECT_THAT(outcome.err, HasSubstr("修改数据库连接参数"));
    EXPECT_THAT(outcome.err, HasSubstr("--source"));

    // A connection string written by hand without quotes: the settings file ends it at ";".
    outcome = runWithStore("[General]\nODBCNAME=DRIVER=SQLite3;Database=" + catalogue_.toUtf8() +
                           "\nUSERNAME=\nPASSWORD=\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("“DRIVER=SQLite3”不完整"));
    EXPECT_THAT(outcome.err, HasSubstr("数据库连接参数保存在文件 " + file));
    EXPECT_THAT(outcome.err, HasSubstr("ODBCNAME=\"DRIVER=FreeTDS;SERVER="));

    // A stored parameter that fails: where it is kept, and how to change it.
    outcome = runWithStore("[General]\nODBCNAME=NoSuchSource\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr("数据库连接参数保存在文件 " + file));
    EXPECT_THAT(outcome.err, HasSubstr("--source"));

    // The quoted form, as the README shows it, reaches the catalogue.
    outcome =
        runWithStore("[General]\nODBCNAME=\"DRIVER=SQLite3;Database=file:" + catalogue_.toUtf8() +
                     "?mode=ro;NoCreat=1\"\nUSERNAME=\nPASSWORD=\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("符合条件的图书：0种"));
}

TEST_F(FirstSetUp, AMissingCatalogueFileNamesItsPath) {
    const QString missing = dir_.filePath(QStringLiteral("gone/catalogue.db"));
    const BatchOutcome outcome =
        BatchCommand(kCli).run({"--source", "sqlite:" + missing, "--dry-run"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_THAT(outcome.err, HasSubstr(missing.toStdString()));
    EXPECT_THAT(outcome.err, HasSubstr("unable to open database file"));
}

}  // namespace
