// The connection-parameters dialog: its creation with and without a store, the parameter
// group, the Enter key, saving and cancelling.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include "app/dbparadialog.h"
#include "apptestsupport.h"

namespace {

// Exact window title every test that checks the title compares against.
const QString kCaption = QStringLiteral("设置数据库【Lib】连接参数");
// Whole text of the information box after a failed save; compared in full, so any change of
// wording must be made here as well.
const QString kNoPermission = QStringLiteral(
    "保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请与系统管理员联系！");

// Each test gets a new fixture, so store is a fresh TestStore per test; tests read its file() path
// and content() to see what the dialog wrote.
class DbPara : public ::testing::Test {
  protected:
    // Runs before each test because the dialog's widgets need an application object to exist
    // before they are built.
    void SetUp() override { ensureApplication(); }
    TestStore store;
};

TEST_F(DbPara, OpensWithExplanationOnlyAndEmptyBoxesWithoutStore) {
    MessageCatcher messages;
    // Built without a failure text, so the error box, the advice label and the parameter group all
    // start hidden.
    DbParaDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), kCaption);
    // 483 by 105 is the collapsed size; ModifyShowsTheGroupAndGrowsTheDialogOnce checks that the
    // width stays 483 after the group appears.
    EXPECT_EQ(dialog.size(), QSize(483, 105));
    EXPECT_TRUE(dialog.grbBox->isHidden());
    EXPECT_TRUE(dialog.edError->isHidden());
    EXPECT_TRUE(dialog.lbAdvice->isHidden());
    for (const QLineEdit* edit : {dialog.edOdbc, dialog.edUser, dialog.edPass})
        EXPECT_EQ(edit->text(), "") << edit->objectName().toStdString();
    EXPECT_EQ(dialog.edOdbc->echoMode(), QLineEdit::Normal);
    // The user box must hide its text like the password box; only the data-source box echoes
    // normally.
    EXPECT_EQ(dialog.edUser->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label4")->text(), "数据库连接出错！！！");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFile::exists(store.file()));  // opening the dialog writes nothing
}

TEST_F(DbPara, ShowsTheStoredValuesTrimmedAndDecoded) {
    // Values are quoted with blanks and a tab around them; the user name is three four-digit
    // groups and the password one group, so decoding yields three bytes and one byte, the expected
    // "abc" and "c".
    store.write("[General]\nODBCNAME=\" LibSQL\\t\"\nUSERNAME=\" 340334043407 \"\nPASSWORD=3407\n");
    DbParaDialog dialog;
    EXPECT_EQ(dialog.edOdbc->text(), "LibSQL");
    EXPECT_EQ(dialog.edUser->text(), "abc");
    EXPECT_EQ(dialog.edPass->text(), "c");
}

TEST_F(DbPara, UnreadableValueIsReportedAndTheDialogOpensFilledUpToIt) {
    struct Case {
        const char* content;
        QString report;
        QString odbc;
        QString user;
    };
    // The first case puts a non-digit inside the user name; the second stores the password in
    // QSettings' @ByteArray form, which is not read as text. Values before the broken one are
    // shown and the rest stay empty: in the second case the user "3403" is one group and decodes
    // to "a".
    const Case cases[] = {
        {"ODBCNAME=LibSQL\nUSERNAME=34x3\nPASSWORD=3403\n", "'x' is not a valid integer value.",
         "LibSQL", ""},
        {"ODBCNAME=LibSQL\nUSERNAME=3403\nPASSWORD=@ByteArray(3403)\n",
         "Invalid data type for 'PASSWORD'", "LibSQL", "a"},
    };
    for (const Case& c : cases) {
        store.write(c.content);
        MessageCatcher messages;
        DbParaDialog dialog;
        // ASSERT ends the whole test on failure, so shown[0] is only read when exactly one message
        // was caught, and later cases do not run.
        ASSERT_EQ(messages.shown.size(), 1u) << c.content;
        // The error box has its own caption, different from the dialog's title kCaption, so both
        // are checked.
        EXPECT_EQ(messages.shown[0].caption, "导出图书Marc数据");
        EXPECT_EQ(messages.shown[0].text, c.report);
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialog.windowTitle(), kCaption);
        EXPECT_EQ(dialog.edOdbc->text(), c.odbc);
        EXPECT_EQ(dialog.edUser->text(), c.user);
        EXPECT_EQ(dialog.edPass->text(), "");
    }
}

// The cause of a failed connection, however long, is shown whole and wrapped below the red
// lines, with where the parameters are kept and how to set them; the parameter group moves
// below it.
TEST_F(DbPara, ShowsTheWholeCauseWrappedWithTheAdvice) {
    // A short driver message, a text with embedded newlines, and one whose long path has no blank
    // in it, so it can only fit if the box breaks inside the word.
    const QString failures[] = {
        QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no default driver "
                       "specified"),
        QStringLiteral("连接数据库超时：服务器 192.0.2.10（端口 1433），等了 15 秒没有应答。\n"
                       "[FreeTDS][SQL Server]Timeout expired\n[FreeTDS][SQL Server]Unable to "
                       "connect to data source"),
        QStringLiteral("无法打开数据库文件 /srv/library/catalogues/a-very-long-folder-name-without-"
                       "any-blank-in-it/catalogue-of-the-main-library.db（文件不存在）：unable to "
                       "open database file"),
    };
    for (const QString& failure : failures) {
        SCOPED_TRACE(failure.toStdString());
        // Giving the failure text to the constructor is what makes the error box and the advice
        // label appear.
        DbParaDialog dialog(failure);
        // Geometry is only final once the window is shown and exposed, so the position checks
        // below wait for that.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.edError->toPlainText(), failure);
        EXPECT_TRUE(dialog.edError->isVisible());
        EXPECT_TRUE(dialog.edError->isReadOnly());
        // Below the red lines, as wide as the dialog allows, and nothing cut off.
        EXPECT_GE(dialog.edError->y(), 96);
        EXPECT_LE(dialog.edError->geometry().right(), dialog.width());
        // An ideal width no larger than the viewport means no wrapped line is wider than what is
        // visible.
        EXPECT_LE(dialog.edError->document()->idealWidth(), dialog.edError->viewport()->width());
        // Box at least as tall as its laid-out document, and no vertical scroll bar, means every
        // line is visible at once.
        EXPECT_GE(dialog.edError->height(), int(dialog.edError->document()->size().height()));
        EXPECT_FALSE(dialog.edError->verticalScrollBar()->isVisible());
        EXPECT_TRUE(dialog.lbAdvice->text().contains("修改数据库连接参数"));
        EXPECT_TRUE(dialog.lbAdvice->text().contains("--source"));
        EXPECT_TRUE(dialog.lbAdvice->text().contains(store.file()));
        EXPECT_GE(dialog.lbAdvice->y(), dialog.edError->geometry().bottom());
        EXPECT_GE(dialog.lbAdvice->height(),
                  dialog.lbAdvice->heightForWidth(dialog.lbAdvice->width()));
        EXPECT_LE(dialog.lbAdvice->geometry().bottom(), dialog.height());

        // Showing the group after the error text must place it below the advice and still inside
        // the grown dialog.
        dialog.btModClick();
        EXPECT_GE(dialog.grbBox->y(), dialog.lbAdvice->geometry().bottom());
        EXPECT_LE(dialog.grbBox->geometry().bottom(), dialog.height());
    }
}

TEST_F(DbPara, ModifyShowsTheGroupAndGrowsTheDialogOnce) {
    DbParaDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The second press must not grow the dialog again: frame height 261 and width 483 after both
    // presses.
    for (int press = 0; press < 2; ++press) {
        QTest::mouseClick(dialog.btMod, Qt::LeftButton);
        EXPECT_TRUE(dialog.grbBox->isVisible());
        EXPECT_EQ(dialog.frameGeometry().height(), 261);
        EXPECT_EQ(dialog.width(), 483);
        EXPECT_LE(dialog.grbBox->geometry().bottom(), dialog.height());
    }
}

TEST_F(DbPara, EnterMovesTheFocusThroughTheBoxesAndPressesAButton) {
    DbParaDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // On opening, focus starts on the exit button, not on a text box.
    EXPECT_EQ(QApplication::focusWidget(), dialog.btExit);
    dialog.btModClick();
    dialog.edOdbc->setFocus();
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Return in each box moves focus to the next; from the password box it lands on OK without
    // pressing it.
    const QWidget* expected[] = {dialog.edUser, dialog.edPass, dialog.btOk};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);  // no default button was pressed on the way
    // Other keys reach the box.
    dialog.edOdbc->setFocus();
    // Ordinary keys are not swallowed by the Return handling.
    QTest::keyClicks(dialog.edOdbc, "Lib");
    EXPECT_EQ(dialog.edOdbc->text(), "Lib");

    dialog.btExit->setFocus();
    // Return on the focused exit button closes the dialog as a cancel, so no store file appears.
    QTest::keyClick(dialog.btExit, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(store.file()));
}

TEST_F(DbPara, SaveCreatesTheKeyWithTrimmedEncodedValuesAndCloses) {
    MessageCatcher messages;
    DbParaDialog dialog;
    dialog.show();
    dialog.btModClick();
    dialog.edOdbc->setText(QStringLiteral("  sqlite:/data/图书.db "));
    dialog.edUser->setText(QStringLiteral(" abc\t"));
    // A password of blanks only trims to empty and is stored as an empty value.
    dialog.edPass->setText(QStringLiteral("   "));
    QSignalSpy finished(&dialog, &QDialog::finished);
    // One real click on OK both saves and closes, seen as a single finished signal.
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(finished.count(), 1);
    const QString content = QString::fromUtf8(store.content());
    EXPECT_TRUE(content.contains("ODBCNAME=sqlite:/data/图书.db\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("USERNAME=340334043407\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("PASSWORD=\n")) << content.toStdString();

    // The next dialog shows what was saved.
    DbParaDialog next;
    // A second dialog built after the save reads the same store and must show the trimmed, decoded
    // values.
    EXPECT_EQ(next.edOdbc->text(), "sqlite:/data/图书.db");
    EXPECT_EQ(next.edUser->text(), "abc");
    EXPECT_EQ(next.edPass->text(), "");
}

TEST_F(DbPara, SaveWithoutPermissionSaysSoWritesNothingAndCloses) {
    // A file where the organisation's folder is expected: even root cannot write the store.
    QFile blocker(store.folder() + "/TarnvikSoft");
    // The open must succeed, or the save below could fail for another reason; the empty file is
    // checked again afterwards.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    MessageCatcher messages;
    DbParaDialog dialog;
    dialog.show();
    dialog.btModClick();
    dialog.edOdbc->setText(QStringLiteral("LibSQL"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.btOkClick();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "提示信息");
    EXPECT_EQ(messages.shown[0].text, kNoPermission);
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(blocker.size(), 0);
    // Even after a failed save the dialog finishes once.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DbPara, CancelWritesNothing) {
    store.write("ODBCNAME=LibSQL\n");
    DbParaDialog dialog;
    dialog.show();
    dialog.btModClick();
    // The edit is discarded by cancelling; the store must keep its original bytes exactly.
    dialog.edOdbc->setText(QStringLiteral("Other"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.btExit, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store.content(), "ODBCNAME=LibSQL\n");
}

}  // namespace
