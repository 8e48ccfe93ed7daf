// The connection-parameters dialog: its creation with and without a store, the parameter
// group, the Enter key, saving and cancelling.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/dbparadialog.h"
#include "apptestsupport.h"

namespace {

const QString kCaption = QStringLiteral("设置数据库【Lib】连接参数");
const QString kNoPermission = QStringLiteral(
    "保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请与系统管理员联系！");

class DbPara : public ::testing::Test {
  protected:
    void SetUp() override { ensureApplication(); }
    TestStore store;
};

TEST_F(DbPara, OpensWithExplanationOnlyAndEmptyBoxesWithoutStore) {
    MessageCatcher messages;
    DbParaDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), kCaption);
    EXPECT_EQ(dialog.size(), QSize(483, 105));
    EXPECT_TRUE(dialog.grbBox->isHidden());
    EXPECT_TRUE(dialog.lbError->isHidden());
    for (const QLineEdit* edit : {dialog.edOdbc, dialog.edUser, dialog.edPass})
        EXPECT_EQ(edit->text(), "") << edit->objectName().toStdString();
    EXPECT_EQ(dialog.edOdbc->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.edUser->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.edPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label4")->text(), "数据库连接出错！！！");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFile::exists(store.file()));  // opening the dialog writes nothing
}

TEST_F(DbPara, ShowsTheStoredValuesTrimmedAndDecoded) {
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
        ASSERT_EQ(messages.shown.size(), 1u) << c.content;
        EXPECT_EQ(messages.shown[0].caption, "导出图书Marc数据");
        EXPECT_EQ(messages.shown[0].text, c.report);
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(dialog.windowTitle(), kCaption);
        EXPECT_EQ(dialog.edOdbc->text(), c.odbc);
        EXPECT_EQ(dialog.edUser->text(), c.user);
        EXPECT_EQ(dialog.edPass->text(), "");
    }
}

TEST_F(DbPara, ShowsTheCauseOfTheFailedConnectionSelectable) {
    DbParaDialog dialog(
        QStringLiteral("[Driver Manager]Data source name not found\nQODBC: "
                       "Unable to connect"));
    EXPECT_FALSE(dialog.lbError->isHidden());
    EXPECT_EQ(dialog.lbError->text(),
              "[Driver Manager]Data source name not found QODBC: Unable to connect");
    EXPECT_TRUE(dialog.lbError->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Below the red lines and inside the first client area.
    EXPECT_GE(dialog.lbError->y(), 92);
    EXPECT_LE(dialog.lbError->geometry().bottom(), 104);
}

TEST_F(DbPara, ModifyShowsTheGroupAndGrowsTheDialogOnce) {
    DbParaDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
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
    EXPECT_EQ(QApplication::focusWidget(), dialog.btExit);
    dialog.btModClick();
    dialog.edOdbc->setFocus();
    QSignalSpy finished(&dialog, &QDialog::finished);
    const QWidget* expected[] = {dialog.edUser, dialog.edPass, dialog.btOk};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);  // no default button was pressed on the way
    // Other keys reach the box.
    dialog.edOdbc->setFocus();
    QTest::keyClicks(dialog.edOdbc, "Lib");
    EXPECT_EQ(dialog.edOdbc->text(), "Lib");

    dialog.btExit->setFocus();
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
    dialog.edPass->setText(QStringLiteral("   "));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);

    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(finished.count(), 1);
    const QString content = QString::fromUtf8(store.content());
    EXPECT_TRUE(content.contains("ODBCNAME=sqlite:/data/图书.db\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("USERNAME=340334043407\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("PASSWORD=\n")) << content.toStdString();

    // The next dialog shows what was saved.
    DbParaDialog next;
    EXPECT_EQ(next.edOdbc->text(), "sqlite:/data/图书.db");
    EXPECT_EQ(next.edUser->text(), "abc");
    EXPECT_EQ(next.edPass->text(), "");
}

TEST_F(DbPara, SaveWithoutPermissionSaysSoWritesNothingAndCloses) {
    // A file where the organisation's folder is expected: even root cannot write the store.
    QFile blocker(store.folder() + "/TarnvikSoft");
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
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DbPara, CancelWritesNothing) {
    store.write("ODBCNAME=LibSQL\n");
    DbParaDialog dialog;
    dialog.show();
    dialog.btModClick();
    dialog.edOdbc->setText(QStringLiteral("Other"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.btExit, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(store.content(), "ODBCNAME=LibSQL\n");
}

}  // namespace
