// The real export window under the offscreen platform: clicks and keys reach the form model,
// the password is typed into the real prompt, and an export started with the button writes the
// file and shows its messages (closed here by timers, as a user would).

#include "window/exportwindow.h"
#include "window/previewdialog.h"

#include "common/gbk.h"
#include "db/database.h"
#include "support/catalogue.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char kShownLetters[] = "ABCDEFGHIJKNOPQRSTUVXZ";

struct SeenBox {
    QString caption, text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool exportEnabled = true, exitEnabled = true, storesEnabled = true;
};

// Records the next message box and closes it with its OK button.
void answerMessage(SeenBox& seen, QWidget* window = nullptr) {
    whenShown<QMessageBox>([&seen, window](QMessageBox* box) {
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.details = box->detailedText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        if (window) {
            seen.exportEnabled = window->findChild<QWidget*>("bbtExport")->isEnabled();
            seen.exitEnabled = window->findChild<QWidget*>("BitBtn2")->isEnabled();
            seen.storesEnabled = window->findChild<QWidget*>("grpShuKu")->isEnabled();
        }
        box->button(QMessageBox::Ok)->click();
    });
}

// Types `text` into the next password prompt and confirms it (or cancels it).
void answerPassword(const char* text, bool confirm = true, QString* caption = nullptr) {
    whenShown<QInputDialog>([text, confirm, caption](QInputDialog* prompt) {
        if (caption)
            *caption = prompt->windowTitle() + u("|") + prompt->labelText();
        // What is typed is hidden from anyone looking at the screen.
        EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);
        auto* edit = prompt->findChild<QLineEdit*>();
        EXPECT_TRUE(edit->text().isEmpty());
        QTest::keyClicks(edit, QString::fromUtf8(text));
        EXPECT_EQ(edit->text(), QString::fromUtf8(text));
        EXPECT_FALSE(edit->displayText().contains(edit->text()));
        if (confirm)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            prompt->reject();
    });
}

class ExportWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "exportwindow_test";
            static char* argv[] = {name, nullptr};
            // Never destroyed: its destructor would run after Qt SQL's own statics are gone.
            new QApplication(argc, argv);
        }
        ensureCoreApplication();
    }

    void SetUp() override {
        // A box that no test answers would block the test program: close it and fail.
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            modalTicks_ = modal ? modalTicks_ + 1 : 0;
            if (modalTicks_ > 50) {
                ADD_FAILURE() << "unanswered " << modal->metaObject()->className() << ": "
                              << modal->windowTitle().toStdString();
                modal->close();
            }
        });
        watchdog_.start(200);
        catalogue_ = std::make_unique<Catalogue>(dbPath().toStdString());
        catalogue_->exec(
            "insert into lib_bianma (bm_code, bm_bookid, bm_bookno, bm_name, bm_author) values"
            " (1, '7-5366-9293-0', 'I247.5/123', '三体', '刘慈欣著'),"
            " (2, '', 'A12/3', '停用的书', NULL),"
            " (3, '7-02-000220-X', 'B84/7', '第三本', '某某著');"
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark) values"
            " (1, '0001001', '1', '0'), (1, '0001002', '3', '0'), (2, '0002001', '2', '4'),"
            " (3, '0003001', '3', '0');"
            "insert into lib_cunfang values (1, '一库'), (3, '三库');");
    }

    QString dbPath() const { return dir_.filePath("cat.db"); }

    std::unique_ptr<ExportWindow> openWindow() {
        db_ = Database::open("sqlite:" + dbPath(), {}, {});
        auto window = std::make_unique<ExportWindow>(*db_);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    template <class W = QWidget>
    static W* child(ExportWindow& window, const char* name) {
        auto* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static bool shown(ExportWindow& window, const char* name) {
        return child(window, name)->isVisibleTo(&window);
    }

    void typeFileName(ExportWindow& window, const QString& name) {
        auto* edit = child<QLineEdit>(window, "edFileName");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
    }

    QTimer watchdog_;
    int modalTicks_ = 0;
    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<Database> db_;
};

TEST_F(ExportWindowTest, OpensWithTheStartStatesAndTheLoadedValues) {
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), ExportForm::kDesignCaption);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QPoint offCentre =
        window->geometry().center() - window->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 8) << "centred, give or take the frame";
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "btFileName"));

    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(),
              ExportWindow::defaultFolder() + "Book" + QDate::currentDate().toString("yyyyMMdd") +
                  ".txt");
    auto* stores = child<QListWidget>(*window, "lstShuKu");
    ASSERT_EQ(stores->count(), 2);
    EXPECT_EQ(stores->item(0)->text(), u("1.一库"));
    EXPECT_EQ(stores->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(stores->isEnabled());

    EXPECT_TRUE(child<QCheckBox>(*window, "cbBookAll")->isChecked());
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出MARC数据"));
    EXPECT_TRUE(child<QRadioButton>(*window, "cbBianMa")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(*window, "rbR801A")->isChecked());
    EXPECT_EQ(child(*window, "rbR801A")->toolTip(), u("Tarnvik"));
    for (const char* hidden : {"btNot", "cbBarLen", "rbInitDate", "rbBMDate", "grpBar", "cb905e",
                               "pgBar", "lbNum", "cbL", "cbM", "cbW", "cbY"})
        EXPECT_FALSE(shown(*window, hidden)) << hidden;
    for (const char* visible : {"palBar", "grpShuKu", "cbTiaoma", "cbOkBook", "cbTmPrice"})
        EXPECT_TRUE(shown(*window, visible)) << visible;
    EXPECT_FALSE(child(*window, "dtBegin")->isEnabled());
}

TEST_F(ExportWindowTest, ClicksRunTheRules) {
    auto window = openWindow();
    window->form().category('C').ticked = false;  // stays as the user left it
    window->refresh();

    QTest::mouseClick(child(*window, "cbBookAll"), Qt::LeftButton);
    EXPECT_FALSE(window->form().cbBookAll.ticked);
    EXPECT_TRUE(shown(*window, "btNot"));
    for (char letter : std::string(kShownLetters)) {
        const QString name = QStringLiteral("cb") + QChar(letter);
        auto* box = window->findChild<QCheckBox*>(name);
        EXPECT_TRUE(box->isEnabled()) << letter;
        EXPECT_EQ(box->isChecked(), letter != 'C') << letter;
    }
    QTest::mouseClick(child(*window, "btNot"), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(*window, "cbC")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*window, "cbA")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*window, "cbL")->isChecked());

    // A tick box of the store list reaches the model.
    QTest::mouseClick(child(*window, "cbShuKuAll"), Qt::LeftButton);
    auto* stores = child<QListWidget>(*window, "lstShuKu");
    EXPECT_TRUE(stores->isEnabled());
    stores->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(window->form().lstShuKu.items[1].ticked);

    QTest::mouseClick(child(*window, "ckAll"), Qt::LeftButton);
    EXPECT_TRUE(child(*window, "dtBegin")->isEnabled());
    EXPECT_TRUE(shown(*window, "rbInitDate"));
    QTest::mouseClick(child(*window, "rbBMDate"), Qt::LeftButton);
    EXPECT_TRUE(child<QRadioButton>(*window, "rbBMDate")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(*window, "rbInitDate")->isChecked());

    QTest::mouseClick(child(*window, "cbFreeBM"), Qt::LeftButton);
    EXPECT_FALSE(child<QRadioButton>(*window, "cbBianMa")->isChecked());
    for (const char* hidden : {"cbTiaoma", "rbInitDate", "cbOkBook", "grpShuKu", "palBar"})
        EXPECT_FALSE(shown(*window, hidden)) << hidden;
    // Clicking the selected button again keeps it selected.
    QTest::mouseClick(child(*window, "cbFreeBM"), Qt::LeftButton);
    EXPECT_TRUE(child<QRadioButton>(*window, "cbFreeBM")->isChecked());

    QTest::mouseClick(child(*window, "rbR801C"), Qt::LeftButton);
    EXPECT_TRUE(window->form().rbR801C.ticked);
    EXPECT_FALSE(child<QRadioButton>(*window, "rbR801A")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "edR801"));
    for (QChar c : u("某馆"))  // keyClicks knows only ASCII
        QTest::sendKeyEvent(QTest::Click, child(*window, "edR801"), Qt::Key_unknown, c,
                            Qt::NoModifier);
    EXPECT_EQ(window->form().edR801.caption, u("某馆"));
}

TEST_F(ExportWindowTest, FunctionKeysAskForThePasswordWhateverHasTheFocus) {
    auto window = openWindow();
    auto* fileName = child<QLineEdit>(*window, "edFileName");
    fileName->setFocus();
    const QString txt = fileName->text();
    const QString csv = txt.left(txt.size() - 3) + "csv";

    QString prompt;
    answerPassword("wq", true, &prompt);
    QTest::keyClick(fileName, Qt::Key_F10);
    EXPECT_EQ(prompt, ExportForm::kPasswordPrompt + "|" + ExportForm::kPasswordPrompt);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));
    EXPECT_EQ(fileName->text(), csv);
    EXPECT_FALSE(child(*window, "cbFreeBM")->isEnabled());

    answerPassword("wq", false);  // cancelled
    QTest::keyClick(fileName, Qt::Key_F10);
    answerPassword("WQ");
    QTest::keyClick(fileName, Qt::Key_F10);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));

    answerPassword("wq");
    QTest::keyClick(child(*window, "cbGuan"), Qt::Key_F10);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出MARC数据"));
    EXPECT_EQ(fileName->text(), txt);
    EXPECT_TRUE(child(*window, "cbFreeBM")->isEnabled());

    auto* stores = child(*window, "grpShuKu");
    const int fullHeight = stores->height();
    answerPassword("wq");
    QTest::keyClick(fileName, Qt::Key_F11);
    EXPECT_TRUE(shown(*window, "grpBar"));
    EXPECT_TRUE(shown(*window, "cb905e"));
    EXPECT_LT(stores->height(), fullHeight);
    EXPECT_LE(stores->geometry().bottom(), child(*window, "grpBar")->geometry().top());
    answerPassword("wq");
    QTest::keyClick(fileName, Qt::Key_F11);
    EXPECT_FALSE(shown(*window, "grpBar"));
    EXPECT_EQ(stores->height(), fullHeight);
}

TEST_F(ExportWindowTest, ExportButtonWritesTheFileAndShowsTheSummary) {
    // A title whose record would not fit ISO 2709 is listed in the summary's details.
    catalogue_->execBound(
        "insert into lib_bianma (bm_code, bm_bookno, bm_name, bm_summaary) values (4, 'C1', ?1, "
        "?2)",
        {"太长的书", std::string(110000, 'x')});
    catalogue_->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark) values"
        " (4, '0004001', '1', '0');");
    auto window = openWindow();
    const QString out = dir_.filePath("out.iso");
    typeFileName(*window, "  " + out + " ");

    SeenBox summary;
    answerMessage(summary, window.get());
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);

    EXPECT_EQ(summary.caption, u("提示信息"));
    EXPECT_EQ(summary.icon, QMessageBox::Information);
    EXPECT_EQ(summary.buttons, QMessageBox::Ok);
    EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!\r\n3种，4册 图书")))
        << summary.text.toStdString();
    EXPECT_TRUE(summary.details.startsWith(u("4: "))) << summary.details.toStdString();
    EXPECT_TRUE(summary.exportEnabled && summary.exitEnabled && summary.storesEnabled)
        << "the window is back when the summary shows";
    EXPECT_TRUE(child(*window, "bbtExport")->isEnabled());
    EXPECT_TRUE(child(*window, "BitBtn2")->isEnabled());
    EXPECT_TRUE(child(*window, "grpShuKu")->isEnabled());
    EXPECT_FALSE(shown(*window, "pgBar"));

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::string bytes = file.readAll().toStdString();
    std::string records;
    for (size_t start = 0, end; (end = bytes.find("\x1d\r\n", start)) != std::string::npos;
         start = end + 3)
        records += bytes.substr(start, end - start + 1);
    EXPECT_EQ(records.size() + 2 * 2, bytes.size()) << "two records, each followed by CR LF";
    const ReaderReport perl = perlMarcRecord(records);
    EXPECT_NE(perl.output.find("records: 2"), std::string::npos) << perl.output;
    EXPECT_EQ(perl.output.find("warning"), std::string::npos) << perl.output;
    EXPECT_NE(bytes.find(gbk::fromUnicode(u("三体"))), std::string::npos);
}

TEST_F(ExportWindowTest, RunMessagesAndErrorsAreShownAndTheWindowComesBack) {
    auto window = openWindow();
    QTest::mouseClick(child(*window, "cbShuKuAll"), Qt::LeftButton);
    SeenBox check;
    answerMessage(check);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    EXPECT_EQ(check.caption, u("提示信息"));
    EXPECT_EQ(check.text, u("至少要选择一个书库！"));
    EXPECT_EQ(check.icon, QMessageBox::Information);

    // An output file in a folder that does not exist.
    QTest::mouseClick(child(*window, "cbShuKuAll"), Qt::LeftButton);
    typeFileName(*window, dir_.filePath("missing/out.txt"));
    child(*window, "btFileName")->setFocus();
    SeenBox fileFailed;
    answerMessage(fileFailed);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    EXPECT_EQ(fileFailed.text, u("创建文件失败！检查目录或文件名是否有错！"));
    EXPECT_EQ(fileFailed.icon, QMessageBox::Critical);
    EXPECT_EQ(window->focusWidget(), child(*window, "edFileName"));

    // A rejected selection statement: the general error report, and the window is usable.
    catalogue_->exec("drop table lib_tiaoma;");
    typeFileName(*window, dir_.filePath("never.txt"));
    SeenBox report;
    answerMessage(report);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    EXPECT_EQ(report.caption, u("导出图书Marc数据"));
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_TRUE(report.text.contains("lib_tiaoma")) << report.text.toStdString();
    EXPECT_TRUE(report.text.endsWith('.'));
    EXPECT_FALSE(QFile::exists(dir_.filePath("never.txt")));
    EXPECT_TRUE(child(*window, "bbtExport")->isEnabled());
    EXPECT_TRUE(child(*window, "grpShuKu")->isEnabled());
    EXPECT_FALSE(shown(*window, "pgBar"));
}

// Closing the window, or the export button that reads "停止导出" while a run goes, stops the run
// after the current title; nothing is written and an earlier file stays as it was.
TEST_F(ExportWindowTest, StoppingARunWritesNothing) {
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "stop button");
        auto window = openWindow();
        const QString out = dir_.filePath("earlier.txt");
        {
            QFile earlier(out);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier export");
        }
        typeFileName(*window, out);
        QString caption;
        // Fires at the first pending-input round of the run, i.e. after the first title.
        QTimer::singleShot(0, window.get(), [&window, &caption, byClosing] {
            auto* button = window->findChild<QPushButton*>("bbtExport");
            caption = button->text();
            if (byClosing)
                window->close();
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        SeenBox stopped;
        answerMessage(stopped);
        QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
        EXPECT_EQ(caption, u("停止导出"));
        EXPECT_EQ(stopped.text, u("导出已停止，没有写出文件。"));
        EXPECT_EQ(window->isVisible(), !byClosing);
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier export");
        EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出MARC数据"));
    }
}

// Whatever the user presses, ticks or types while a run goes, the file is the one the options
// at the start give: F10 and F11 are ignored and every option's control is disabled.
TEST_F(ExportWindowTest, InputDuringARunDoesNotChangeTheFile) {
    const QString undisturbed = dir_.filePath("undisturbed.txt");
    const QString disturbed = dir_.filePath("disturbed.txt");
    for (const QString& out : {undisturbed, disturbed}) {
        auto window = openWindow();
        typeFileName(*window, out);
        bool prompted = false;
        if (out == disturbed) {
            QTimer::singleShot(0, window.get(), [&window, &prompted] {
                whenShown<QInputDialog>([&prompted](QInputDialog* prompt) {
                    prompted = true;
                    prompt->reject();
                });
                auto* prefix = window->findChild<QLineEdit*>("edBarLeft");
                QTest::keyClick(prefix, Qt::Key_F10);
                QTest::keyClick(prefix, Qt::Key_F11);
                QTest::keyClicks(prefix, QStringLiteral("ZZ"));
                for (const char* box : {"cbGuan", "cbTiaoma", "cb905e", "cbFreeBM"})
                    QTest::mouseClick(window->findChild<QWidget*>(box), Qt::LeftButton);
            });
        }
        SeenBox summary;
        answerMessage(summary);
        QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
        EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!"))) << out.toStdString();
        EXPECT_FALSE(prompted);
    }
    QFile a(undisturbed);
    QFile b(disturbed);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(ExportWindowTest, FailingCreationIsReportedAndTheWindowStillOpens) {
    catalogue_->exec("drop table lib_regs;");
    SeenBox report;
    answerMessage(report);
    auto window = openWindow();
    EXPECT_EQ(report.caption, u("导出图书Marc数据"));
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(report.buttons, QMessageBox::Ok);
    EXPECT_TRUE(report.text.contains("lib_regs")) << report.text.toStdString();
    EXPECT_TRUE(report.text.endsWith('.'));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(child<QListWidget>(*window, "lstShuKu")->count(), 2);
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), u("C:\\Book"));
    EXPECT_EQ(window->windowTitle(), ExportForm::kDesignCaption);
}

TEST_F(ExportWindowTest, SaveDialogOffersTheFiltersAndTakesTheChosenName) {
    auto window = openWindow();
    const QString before = child<QLineEdit>(*window, "edFileName")->text();
    const QStringList types{u("CNMARC ISO 2709 (GBK) (*.txt *.iso)"),
                            u("CNMARC ISO 2709 (UTF-8) (*.iso *.mrc)"),
                            u("MARCXML (UTF-8) (*.xml)")};
    whenShown<QFileDialog>([types](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), types);
        EXPECT_EQ(dialog->selectedNameFilter(), types[0]);
        EXPECT_EQ(dialog->defaultSuffix(), u("txt"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QDir::toNativeSeparators(dialog->directory().absolutePath()) + QDir::separator(),
                  ExportWindow::defaultFolder());
        dialog->reject();
    });
    QTest::mouseClick(child(*window, "btFileName"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), before);

    const QString chosen = dir_.filePath("chosen.iso");
    whenShown<QFileDialog>([chosen, types](QFileDialog* dialog) {
        // The user picks the UTF-8 type and types the whole name into the dialog's name box.
        dialog->selectNameFilter(types[1]);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(chosen);
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's save button does
    });
    QTest::mouseClick(child(*window, "btFileName"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), QDir::toNativeSeparators(chosen));
    EXPECT_EQ(window->form().edFileName.caption, QDir::toNativeSeparators(chosen));
    EXPECT_EQ(window->form().recordForm, RecordForm::Iso2709Utf8);

    // The next opening starts with the chosen type.
    whenShown<QFileDialog>([types](QFileDialog* dialog) {
        EXPECT_EQ(dialog->selectedNameFilter(), types[1]);
        dialog->reject();
    });
    QTest::mouseClick(child(*window, "btFileName"), Qt::LeftButton);
}

// 预览 builds the first titles of the selection with the current options and shows them; the
// export's file is not touched.
TEST_F(ExportWindowTest, PreviewShowsTheSelectionsRecordsAndWritesNothing) {
    // 23 more titles: 25 are selected, of which the preview shows 20; one of them is too long for
    // ISO 2709 and shows why it would not be written.
    catalogue_->execBound(
        "insert into lib_bianma (bm_code, bm_bookno, bm_name, bm_summaary) values (4, 'C1', ?1, "
        "?2)",
        {"太长的书", std::string(110000, 'x')});
    for (int code = 10; code < 32; ++code) {
        catalogue_->execBound(
            "insert into lib_bianma (bm_code, bm_bookno, bm_name) values (?1, 'K1', ?2)",
            {std::to_string(code), "书" + std::to_string(code)});
    }
    catalogue_->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark) "
        "select bm_code, 'B' || bm_code, '1', '0' from lib_bianma where bm_code >= 4");
    auto window = openWindow();
    const QString out = dir_.filePath("out.txt");
    typeFileName(*window, out);
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);

    QString summary, text;
    bool readOnly = false;
    QFont font;
    whenShown<PreviewDialog>([&](PreviewDialog* dialog) {
        summary = dialog->findChild<QLabel*>("lbSelected")->text();
        auto* records = dialog->findChild<QPlainTextEdit*>("edRecords");
        text = records->toPlainText();
        readOnly = records->isReadOnly();
        font = records->font();
        dialog->reject();
    });
    QTest::mouseClick(child(*window, "btPreview"), Qt::LeftButton);

    EXPECT_EQ(
        summary,
        u("所选范围共25种图书，以下是前20种，导出格式：CNMARC ISO 2709 (GBK)。预览不写出文件。"));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(text.count(u("\n001 ")), 19) << text.toStdString();
    EXPECT_TRUE(text.contains(u("200 1  $a 三体 $f 刘慈欣著\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("200 1  $a 第三本")));
    EXPECT_TRUE(text.contains(u("书目 4 未导出：记录超出ISO 2709的长度限制")));
    EXPECT_TRUE(text.contains(u("200 1  $a 书26")));
    EXPECT_FALSE(text.contains(u("200 1  $a 书27")));
    EXPECT_FALSE(text.contains(u("停用的书")));  // not in the selection
    // Fixed-width, so tags, indicators and subfield codes stand in columns, in a font that has
    // the Chinese characters.
    const QFontInfo info(font);
    const QFontMetrics metrics(font);
    const int column = metrics.horizontalAdvance(QLatin1Char('M'));
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), column) << info.family().toStdString();
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('$')), column);
    EXPECT_TRUE(
        QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese))
        << info.family().toStdString();

    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_TRUE(child(*window, "bbtExport")->isEnabled());
}

}  // namespace
