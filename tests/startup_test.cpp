// Program start: the connection with the stored (or default) parameters, the splash window
// while connecting, and the first window: the export window when the connection is open, the
// parameters dialog otherwise.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <csignal>

#include "app/dbparadialog.h"
#include "app/desktopintegration.h"
#include "app/flashwindow.h"
#include "app/startup.h"
#include "apptestsupport.h"
#include "support/catalogue.h"
#include "window/exportwindow.h"

namespace {

// The splash text, which is also the status text once a connection attempt has begun.
const QString kConnecting = QStringLiteral("系统正在连接数据库，请稍候...");

// Every test gets a store folder and a catalogue in it with one lib_regs row, whose school name
// appears in the export window's title.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        catalogue_ = std::make_unique<Catalogue>(store.folder().toStdString() + "/catalogue.db");
        catalogue_->exec("insert into lib_regs (re_school) values ('测试图书馆');");
    }

    QString cataloguePath() const { return QString::fromStdString(catalogue_->path()); }

    // topLevelWidgets also returns hidden widgets, so this checks that the splash was destroyed,
    // not just hidden.
    static bool splashExists() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "TFlash")
                return true;
        return false;
    }

    TestStore store;
    std::unique_ptr<Catalogue> catalogue_;
};

// Filled while the splash exists and checked after createMainWindow returns.
struct SplashSeen {
    bool visible = false;
    QString text;
    QSize size;
    bool frameless = false;
};

TEST_F(StartupTest, OpensTheExportWindowOnceConnectedWithTheSplashGone) {
    store.write(
        ("[General]\nODBCNAME=sqlite:" + cataloguePath() + "\nUSERNAME=\nPASSWORD=340334043407\n")
            .toUtf8());
    // Runs while the splash is being painted, just before the connection attempt.
    SplashSeen seen;
    // A zero timeout fires only when createMainWindow lets events run, which is while the splash
    // is up.
    QTimer::singleShot(0, [&seen] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* flash = dynamic_cast<FlashWindow*>(widget)) {
                seen = {flash->isVisible(), flash->lbView()->text(), flash->size(),
                        flash->windowFlags().testFlag(Qt::FramelessWindowHint)};
            }
    });
    // Collects every message box shown, so the loop at the end reports any of them as a failure.
    MessageCatcher messages;
    Startup startup;
    QWidget* window = startup.createMainWindow();

    EXPECT_NE(dynamic_cast<ExportWindow*>(window), nullptr);
    EXPECT_EQ(startup.state().statusText, "OK");
    EXPECT_EQ(startup.failure(), "");
    EXPECT_FALSE(splashExists());
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.text, kConnecting);
    EXPECT_EQ(seen.size, QSize(400, 300));
    EXPECT_TRUE(seen.frameless);
    for (const ShownMessage& m : messages.shown)
        ADD_FAILURE() << "unexpected message: " << m.text.toStdString();
}

// No store is written, so startup must fall back to the data source LibODBC. ODBCSYSINI points
// unixODBC at the folder holding odbcinst.ini, and ODBCINI at odbc.ini. The catalogue is opened
// read-only and is never created.
TEST_F(StartupTest, WithoutStoreConnectsThroughTheDefaultDataSource) {
    // A test-local ODBC configuration whose data source "LibODBC" is the catalogue.
    QFile odbcinst(store.folder() + "/odbcinst.ini");
    ASSERT_TRUE(odbcinst.open(QIODevice::WriteOnly));
    odbcinst.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n");
    odbcinst.close();
    QFile odbc(store.folder() + "/odbc.ini");
    ASSERT_TRUE(odbc.open(QIODevice::WriteOnly));
    odbc.write(
        ("[LibODBC]\nDriver=SQLite3\nDatabase=file:" + cataloguePath() + "?mode=ro\nNoCreat=1\n")
            .toUtf8());
    odbc.close();
    qputenv("ODBCSYSINI", store.folder().toUtf8());
    qputenv("ODBCINI", odbc.fileName().toUtf8());

    MessageCatcher messages;
    Startup startup;
    QWidget* window = startup.createMainWindow();
    // EXPECT rather than ASSERT, so the variables below are always unset even on failure.
    EXPECT_NE(dynamic_cast<ExportWindow*>(window), nullptr) << startup.failure().toStdString();
    EXPECT_EQ(startup.state().statusText, "OK");
    qunsetenv("ODBCSYSINI");
    qunsetenv("ODBCINI");
}

TEST_F(StartupTest, FailedConnectionOpensTheDialogWithTheCause) {
    struct Case {
        const char* what;
        QByteArray content;
        QString cause;   // part of the failure's text
        bool attempted;  // a store that cannot be read fails before the connection attempt
    };
    // An empty cause is contained in any text, so those cases check only that some failure is
    // given.
    const Case cases[] = {
        {"all values empty", "[General]\nODBCNAME=\nUSERNAME=\nPASSWORD=\n", "", true},
        {"missing catalogue",
         "[General]\nODBCNAME=sqlite:" + store.folder().toUtf8() + "/none.db\n",
         store.folder() + "/none.db（文件不存在）", true},
        {"connection string cut at its first \";\"",
         "[General]\nODBCNAME=DRIVER=FreeTDS;SERVER=x\n", "“DRIVER=FreeTDS”不完整", false},
        {"data source not configured", "[General]\nODBCNAME=NoSuchSource\n", "", true},
        {"user name does not decode",
         "[General]\nODBCNAME=sqlite:" + cataloguePath().toUtf8() + "\nUSERNAME=34x3\n",
         "not a valid integer value", false},
        {"value not text", "[General]\nODBCNAME=a,b\n", "Invalid data type for 'ODBCNAME'", false},
    };
    // Each case gets its own Startup and MessageCatcher with the store rewritten.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.write(c.content);
        MessageCatcher messages;
        Startup startup;
        auto* dialog = dynamic_cast<DbParaDialog*>(startup.createMainWindow());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "设置数据库【Lib】连接参数");
        // Stores that cannot be read fail before the attempt starts, so they leave the status text
        // empty.
        EXPECT_EQ(startup.state().statusText, c.attempted ? kConnecting : QString());
        EXPECT_EQ(startup.dataModule(), nullptr);
        EXPECT_FALSE(splashExists());
        EXPECT_NE(startup.failure(), "");
        EXPECT_TRUE(startup.failure().contains(c.cause)) << startup.failure().toStdString();
        // The error box shows the failure without its surrounding whitespace.
        EXPECT_EQ(dialog->edError->toPlainText(), startup.failure().trimmed());
    }
}

// Qt's own texts, such as the buttons of the password prompt and of the message boxes, follow
// the session's language, and the windows name their desktop entry.
TEST(DesktopIntegration, StandardButtonsReadInTheSessionLanguage) {
    ensureApplication();
    struct Case {
        const char* what;
        QLocale language;
        QString ok, cancel;
    };
    const Case cases[] = {
        {"Chinese", QLocale(QLocale::Chinese, QLocale::China), "确定", "取消"},
        {"Traditional Chinese", QLocale(QLocale::Chinese, QLocale::Taiwan), "確定", "取消"},
        {"English", QLocale(QLocale::English, QLocale::UnitedKingdom), "OK", "Cancel"},
        {"no language (C locale)", QLocale::c(), "OK", "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Installs Qt's translation for the language. Only Chinese must yield one; English and the
        // C locale may get nullptr and use Qt's built-in texts.
        QTranslator* translator = integrateWithDesktop(*qApp, c.language);
        if (c.language.language() == QLocale::Chinese) {
            EXPECT_NE(translator, nullptr) << "Qt's translations are not installed";
        }
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), c.ok);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), c.cancel);
        // Removed and deleted on every pass, so the next case starts without this language's
        // texts.
        QApplication::removeTranslator(translator);
        delete translator;
    }
    EXPECT_EQ(QGuiApplication::desktopFileName(), CNMARC_APP_ID);
}

// The real program on a virtual display: the first window it shows, by its title.
class ProgramOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = CNMARC_BINARY_DIR "/src/app/cnmarc-export";
        if (!QFile::exists(program_) || QStandardPaths::findExecutable("xvfb-run").isEmpty() ||
            QStandardPaths::findExecutable("xwininfo").isEmpty())
            GTEST_SKIP() << "needs the built program, xvfb-run and xwininfo";
    }

    // Starts the program with the store in `xdg`, waits for a window titled `title` (at most
    // 20 s) and returns the window list seen last.
    QString windowsUntil(const QString& xdg, const QString& title) const {
        // sh -c gives the arguments after the script as $0 (the program), $1 (the output prefix)
        // and $2 (the title). It polls up to 100 times, 0.2 s apart, keeping the last window tree,
        // then ends the program and prints that tree.
        const QString script = QStringLiteral(
            "\"$0\" & pid=$!\n"
            "for i in $(seq 100); do\n"
            "  sleep 0.2\n"
            "  xwininfo -root -tree > \"$1.windows\" 2>/dev/null\n"
            "  grep -qF \"$2\" \"$1.windows\" && break\n"
            "done\n"
            "kill $pid; wait $pid; cat \"$1.windows\"\n");
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program looks for its store under XDG_CONFIG_DIRS, and xcb makes it use the display
        // xvfb-run sets up.
        env.insert("XDG_CONFIG_DIRS", xdg);
        env.insert("QT_QPA_PLATFORM", "xcb");
        run.setProcessEnvironment(env);
        // -a picks a free display number.
        run.start("xvfb-run", {"-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script, program_,
                               xdg + "/out", title});
        run.waitForFinished(60000);
        return QString::fromUtf8(run.readAllStandardOutput());
    }

    QString program_;
};

TEST_F(ProgramOnDisplay, ShowsTheDialogForAMissingDataSourceAndTheExportWindowForTheCatalogue) {
    ensureApplication();
    TestStore store;
    Catalogue catalogue(store.folder().toStdString() + "/catalogue.db");
    catalogue.exec("insert into lib_regs (re_school) values ('测试图书馆');");

    store.write("[General]\nODBCNAME=sqlite:" + store.folder().toUtf8() + "/none.db\n");
    // xwininfo prints window names in double quotes, so the quotes make this match the whole
    // title.
    const QString dialog = QStringLiteral("\"设置数据库【Lib】连接参数\"");
    EXPECT_TRUE(windowsUntil(store.folder(), dialog).contains(dialog));

    store.write("[General]\nODBCNAME=sqlite:" + QByteArray(catalogue.path().c_str()) +
                "\nUSERNAME=\nPASSWORD=\n");
    const QString exportWindow = QStringLiteral("导出标准CNMARC格式   [测试图书馆]");
    const QString windows = windowsUntil(store.folder(), exportWindow);
    EXPECT_TRUE(windows.contains(exportWindow)) << windows.toStdString();
    EXPECT_FALSE(windows.contains(dialog));
    // The splash's text must be absent from the last window list.
    EXPECT_FALSE(windows.contains("Tarnvik软件"));  // the splash is gone
}

// The window program ignores SIGPIPE, as the batch command does: an output pipe whose reader
// goes away is a write failure with its message, not the end of the program and its window.
TEST(Program, IgnoresThePipeSignal) {
    ensureApplication();
    const QString program = CNMARC_BINARY_DIR "/src/app/cnmarc-export";
    TestStore store;
    // A missing catalogue keeps the program waiting at the parameters dialog, so it is still
    // running while it is inspected.
    store.write("[General]\nODBCNAME=sqlite:" + store.folder().toUtf8() + "/none.db\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", store.folder());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted());
    // The signals the program ignores, once it has set itself up.
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    // SigIgn in /proc status is a hex mask in which signal n is bit n-1, so SIGPIPE, signal 13, is
    // 0x1000.
    const unsigned long long pipe = 1ull << (SIGPIPE - 1);
    bool ignored = false;
    // The file is read again every 50 ms for up to 20 s, since the program may set the signal up
    // only after it has started.
    for (int waited = 0; waited < 20000 && !ignored; waited += 50) {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // mid(7) skips "SigIgn:".
                if (line.startsWith("SigIgn:"))
                    ignored = (line.mid(7).trimmed().toULongLong(nullptr, 16) & pipe) != 0;
            }
        }
        if (!ignored)
            QTest::qWait(50);
    }
    process.kill();
    process.waitForFinished();
    EXPECT_TRUE(ignored);
}

}  // namespace
