// The real export window under the offscreen platform: clicks and keys reach the form model,
// the password is typed into the real prompt, and an export started with the button writes the
// file and shows its messages (closed here by timers, as a user would).

#include "window/exportwindow.h"
#include "window/previewdialog.h"

#include "common/gbk.h"
#include "db/database.h"
#include "support/catalogue.h"
#include "support/files.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Builds a QString from a UTF-8 literal, so the Chinese captions in this source compare equal to
// the texts the widgets hold.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The letters of the category boxes named "cb" plus a letter that stay visible; L, M, W and Y are
// missing because their boxes are hidden, as the first test checks.
const char kShownLetters[] = "ABCDEFGHIJKNOPQRSTUVXZ";

// A snapshot taken while a message box is up. The three enabled flags start true, so a box
// recorded without a window leaves them true and only a recording with a window can turn them
// false.
struct SeenBox {
    QString caption, text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool exportEnabled = true, exitEnabled = true, storesEnabled = true;
};

// Records the next message box and closes it with its OK button.
void answerMessage(SeenBox& seen, QWidget* window = nullptr) {
    // The handler captures `seen` by reference, so the SeenBox must stay alive until the box
    // appears; TearDown removes handlers whose box never came, so one cannot fire into a later
    // test.
    whenShown<QMessageBox>([&seen, window](QMessageBox* box) {
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.details = box->detailedText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // Read while the box is still modal, these flags show whether the window had given its
        // controls back before it showed the message, not after it closed.
        if (window) {
            seen.exportEnabled = window->findChild<QWidget*>("bbtExport")->isEnabled();
            seen.exitEnabled = window->findChild<QWidget*>("BitBtn2")->isEnabled();
            seen.storesEnabled = window->findChild<QWidget*>("grpShuKu")->isEnabled();
        }
        // Clicking OK ends the box's modal loop, so the call that showed it returns and the test
        // goes on; the box is expected to offer an Ok button.
        box->button(QMessageBox::Ok)->click();
    });
}

// Types `text` into the next password prompt and confirms it (or cancels it).
void answerPassword(const char* text, bool confirm = true, QString* caption = nullptr) {
    // `text` is kept as a raw pointer until the prompt appears, so callers pass string literals
    // that outlive the wait.
    whenShown<QInputDialog>([text, confirm, caption](QInputDialog* prompt) {
        if (caption)
            *caption = prompt->windowTitle() + u("|") + prompt->labelText();
        // What is typed is hidden from anyone looking at the screen.
        EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);
        // The first line edit inside the prompt is taken as its input field.
        auto* edit = prompt->findChild<QLineEdit*>();
        EXPECT_TRUE(edit->text().isEmpty());
        // Typing key by key, rather than setting the text, goes through the same path as a user's
        // keystrokes, so the echo mode is applied to each character.
        QTest::keyClicks(edit, QString::fromUtf8(text));
        EXPECT_EQ(edit->text(), QString::fromUtf8(text));
        // In password mode the shown text is mask characters, so it does not contain what was
        // typed; this holds only for a non-empty text, since every string contains the empty one.
        EXPECT_FALSE(edit->displayText().contains(edit->text()));
        // Return accepts the prompt as its OK button would; reject() is what the window sees when
        // the user cancels.
        if (confirm)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            prompt->reject();
    });
}

// Each test gets a fresh database in its own temporary folder, a watchdog against forgotten modal
// windows, and a scripted answer to every question the window asks before a run.
class ExportWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            // QApplication keeps using argc and argv for its whole life, so both are static rather
            // than locals of this function.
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
            // With ticks every 200 ms, 51 ticks in a row is about ten seconds with a modal widget
            // open.
            if (modalTicks_ > 50) {
                ADD_FAILURE() << "unanswered " << modal->metaObject()->className() << ": "
                              << modal->windowTitle().toStdString();
                // Closing the widget ends its modal loop, so the blocked test returns and finishes
                // with the recorded failure instead of hanging.
                modal->close();
            }
        });
        watchdog_.start(200);
        // The catalogue file lives in this test's own folder, so every test starts from these same
        // rows: three titles, four copies, and two stores, 1 and 3. Title 2 is the one the preview
        // test expects outside the selection.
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

    // A window that a test waited for in vain (a prompt that must not come) is not answered in
    // the next test.
    void TearDown() override {
        // Pending handlers are found by the object name "whenShown" among qApp's timers; deleting
        // them drops any wait that is still open.
        for (QTimer* timer : qApp->findChildren<QTimer*>(QStringLiteral("whenShown")))
            delete timer;
    }

    QString dbPath() const { return dir_.filePath("cat.db"); }

    std::unique_ptr<ExportWindow> openWindow() {
        // The database is opened only after SetUp's inserts, so the window loads them. The window
        // keeps a reference to *db_; in the looping tests each window is destroyed at the end of
        // its pass, before the next call replaces db_.
        db_ = Database::open("sqlite:" + dbPath(), {}, {});
        auto window = std::make_unique<ExportWindow>(*db_);
        // The questions before a run are answered from `answers_`; without an answer the user
        // goes back.
        window->setQuestion([this](QWidget*, const QString& text, const QStringList& choices) {
            questions_.push_back({text, choices});
            if (answers_.empty())
                return int(choices.size()) - 1;
            const int answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        });
        // Waiting until the window is active lets key clicks and the focus checks behave as for a
        // window the user is working in.
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    template <class W = QWidget>
    static W* child(ExportWindow& window, const char* name) {
        // A missing name is reported with that name, and the null is returned to the caller.
        auto* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static bool shown(ExportWindow& window, const char* name) {
        // isVisibleTo asks about the widget and its parents up to the window, so the answer does
        // not depend on the window itself being on screen.
        return child(window, name)->isVisibleTo(&window);
    }

    // Focusing the field and selecting all makes the typed keys replace the whole text, so the
    // form model receives the name as keyboard input.
    void typeFileName(ExportWindow& window, const QString& name) {
        auto* edit = child<QLineEdit>(window, "edFileName");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
    }

    struct Question {
        QString text;
        QStringList choices;
    };
    // Every question asked in this test, in order; tests clear it when they count questions again.
    std::vector<Question> questions_;
    // Answers given to the next questions, used front first.
    std::vector<int> answers_;
    QTimer watchdog_;
    int modalTicks_ = 0;
    // Declared before catalogue_ and db_, so it is destroyed after both have let go of the
    // database file.
    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<Database> db_;
};

TEST_F(ExportWindowTest, OpensWithTheStartStatesAndTheLoadedValues) {
    auto window = openWindow();
    EXPECT_EQ(window->windowTitle(), ExportForm::kDesignCaption);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QPoint offCentre =
        window->geometry().center() - window->screen()->availableGeometry().center();
    // Manhattan distance between the window's centre and the screen's available centre, allowed up
    // to 8 pixels.
    EXPECT_LE(offCentre.manhattanLength(), 8) << "centred, give or take the frame";
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "btFileName"));

    // The default name is the default folder, "Book", eight digits of today's date in year, month,
    // day order, and ".txt".
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(),
              ExportWindow::defaultFolder() + "Book" + QDate::currentDate().toString("yyyyMMdd") +
                  ".txt");
    // One entry per lib_cunfang row, shown as code, dot, name; the list starts unticked and
    // disabled until cbShuKuAll is clicked.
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
    // dtBegin stays disabled until ckAll is clicked, as the next test shows.
    EXPECT_FALSE(child(*window, "dtBegin")->isEnabled());
}

TEST_F(ExportWindowTest, ClicksRunTheRules) {
    auto window = openWindow();
    // The model is changed first and the window refreshed, so the later checks show that unticking
    // cbBookAll keeps each category's own tick instead of setting all of them.
    window->form().category('C').ticked = false;  // stays as the user left it
    window->refresh();

    QTest::mouseClick(child(*window, "cbBookAll"), Qt::LeftButton);
    EXPECT_FALSE(window->form().cbBookAll.ticked);
    EXPECT_TRUE(shown(*window, "btNot"));
    // Building a std::string from the array stops at its terminating NUL, so only the letters are
    // iterated.
    for (char letter : std::string(kShownLetters)) {
        const QString name = QStringLiteral("cb") + QChar(letter);
        auto* box = window->findChild<QCheckBox*>(name);
        EXPECT_TRUE(box->isEnabled()) << letter;
        EXPECT_EQ(box->isChecked(), letter != 'C') << letter;
    }
    // btNot inverts the visible boxes: C becomes ticked and A unticked, while the hidden L stays
    // unticked.
    QTest::mouseClick(child(*window, "btNot"), Qt::LeftButton);
    EXPECT_TRUE(child<QCheckBox>(*window, "cbC")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*window, "cbA")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*window, "cbL")->isChecked());

    // A tick box of the store list reaches the model.
    QTest::mouseClick(child(*window, "cbShuKuAll"), Qt::LeftButton);
    auto* stores = child<QListWidget>(*window, "lstShuKu");
    EXPECT_TRUE(stores->isEnabled());
    // The tick is set on the item itself, not clicked, and the model still sees it; index 1 is the
    // second store.
    stores->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(window->form().lstShuKu.items[1].ticked);

    QTest::mouseClick(child(*window, "ckAll"), Qt::LeftButton);
    EXPECT_TRUE(child(*window, "dtBegin")->isEnabled());
    EXPECT_TRUE(shown(*window, "rbInitDate"));
    QTest::mouseClick(child(*window, "rbBMDate"), Qt::LeftButton);
    EXPECT_TRUE(child<QRadioButton>(*window, "rbBMDate")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(*window, "rbInitDate")->isChecked());

    // cbFreeBM and cbBianMa act as a pair, one unselected when the other is selected, and this
    // choice hides the copy and store options.
    QTest::mouseClick(child(*window, "cbFreeBM"), Qt::LeftButton);
    EXPECT_FALSE(child<QRadioButton>(*window, "cbBianMa")->isChecked());
    for (const char* hidden : {"cbTiaoma", "rbInitDate", "cbOkBook", "grpShuKu", "palBar"})
        EXPECT_FALSE(shown(*window, hidden)) << hidden;
    // Clicking the selected button again keeps it selected.
    QTest::mouseClick(child(*window, "cbFreeBM"), Qt::LeftButton);
    EXPECT_TRUE(child<QRadioButton>(*window, "cbFreeBM")->isChecked());

    // Choosing rbR801C moves the focus to edR801, so the keys sent next go there.
    QTest::mouseClick(child(*window, "rbR801C"), Qt::LeftButton);
    EXPECT_TRUE(window->form().rbR801C.ticked);
    EXPECT_FALSE(child<QRadioButton>(*window, "rbR801A")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "edR801"));
    // Each character is sent as one key click with Key_unknown and the character as its text.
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
    // The last three characters are replaced, so a name such as "Book....txt" becomes
    // "Book....csv"; this relies on the default name ending in a three-letter extension.
    const QString csv = txt.left(txt.size() - 3) + "csv";

    QString prompt;
    // Both the prompt's title and its label are captured, joined by "|", and both must be the same
    // prompt text.
    answerPassword("wq", true, &prompt);
    QTest::keyClick(fileName, Qt::Key_F10);
    EXPECT_EQ(prompt, ExportForm::kPasswordPrompt + "|" + ExportForm::kPasswordPrompt);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));
    EXPECT_EQ(fileName->text(), csv);
    EXPECT_FALSE(child(*window, "cbFreeBM")->isEnabled());

    // The watchdog's counter stays at zero when none of its ticks found a modal widget still open.
    answerPassword("wq", false);  // cancelled: no message
    QTest::keyClick(fileName, Qt::Key_F10);
    EXPECT_EQ(modalTicks_, 0);
    // A wrong password says so, as the window's other messages do.
    answerPassword("WQ");
    SeenBox wrong;
    answerMessage(wrong);
    QTest::keyClick(fileName, Qt::Key_F10);
    EXPECT_EQ(wrong.caption, u("提示信息"));
    EXPECT_EQ(wrong.text, u("密码错误"));
    EXPECT_EQ(wrong.buttons, QMessageBox::Ok);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));

    // F10 works from whichever widget has the focus, here a tick box, and toggles back, restoring
    // the ".txt" name and cbFreeBM.
    answerPassword("wq");
    QTest::keyClick(child(*window, "cbGuan"), Qt::Key_F10);
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出MARC数据"));
    EXPECT_EQ(fileName->text(), txt);
    EXPECT_TRUE(child(*window, "cbFreeBM")->isEnabled());

    // F11 shows grpBar and cb905e and shortens grpShuKu so that it ends above grpBar; a second F11
    // hides them and gives back the full height.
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
    // The spaces around the name are typed on purpose: the summary shows `out` without them, so
    // the window trims the typed name.
    typeFileName(*window, "  " + out + " ");

    SeenBox summary;
    // Passing the window records whether its controls are enabled at the moment the summary shows.
    answerMessage(summary, window.get());
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);

    EXPECT_EQ(summary.caption, u("提示信息"));
    EXPECT_EQ(summary.icon, QMessageBox::Information);
    EXPECT_EQ(summary.buttons, QMessageBox::Ok);
    // Titles 1, 3 and 4 with copies 0001001, 0001002, 0003001 and 0004001 give 3 titles and 4
    // copies; one title, 4, is not exported. The elapsed time after the last label varies and is
    // not compared.
    EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!\r\n3种，4册 图书\r\n1种未导出\r\n"
                                          "导出格式：CNMARC ISO 2709 (GBK)\r\n文件：") +
                                        out + u("\r\n用时：")))
        << summary.text.toStdString();
    // No question was asked: the file did not exist, and ".iso" belongs to the selected GBK type.
    EXPECT_TRUE(questions_.empty());
    // The details begin with the code of the title that was left out.
    EXPECT_TRUE(summary.details.startsWith(u("4: "))) << summary.details.toStdString();
    EXPECT_TRUE(summary.exportEnabled && summary.exitEnabled && summary.storesEnabled)
        << "the window is back when the summary shows";
    EXPECT_TRUE(child(*window, "bbtExport")->isEnabled());
    EXPECT_TRUE(child(*window, "BitBtn2")->isEnabled());
    EXPECT_TRUE(child(*window, "grpShuKu")->isEnabled());
    EXPECT_FALSE(shown(*window, "pgBar"));

    // The file is split at each terminator byte followed by CR LF; each record keeps its
    // terminator but not the CR LF.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::string bytes = file.readAll().toStdString();
    std::string records;
    for (size_t start = 0, end; (end = bytes.find("\x1d\r\n", start)) != std::string::npos;
         start = end + 3)
        records += bytes.substr(start, end - start + 1);
    // Two records give 2 × 2 bytes of CR LF, so any byte outside a record and its CR LF would make
    // the sizes differ.
    EXPECT_EQ(records.size() + 2 * 2, bytes.size()) << "two records, each followed by CR LF";
    // The joined records, without the CR LF, are read by a second MARC reader, which must count
    // two records and warn about none.
    const ReaderReport perl = perlMarcRecord(records);
    EXPECT_NE(perl.output.find("records: 2"), std::string::npos) << perl.output;
    EXPECT_EQ(perl.output.find("warning"), std::string::npos) << perl.output;
    // The raw bytes hold a title encoded in GBK, which shows the file's encoding.
    EXPECT_NE(bytes.find(gbk::fromUnicode(u("三体"))), std::string::npos);
}

TEST_F(ExportWindowTest, RunMessagesAndErrorsAreShownAndTheWindowComesBack) {
    auto window = openWindow();
    // cbShuKuAll enables the store list with nothing ticked, so the run refuses to start and asks
    // for at least one store.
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
    // The focus is moved away first, so the check below shows that the failure puts it back on
    // edFileName.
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
// after the current title; nothing is written, and the message says that the earlier file is
// kept. Meanwhile the progress label shows the titles done and the share.
TEST_F(ExportWindowTest, StoppingARunWritesNothingAndKeepsTheEarlierFile) {
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing" : "stop button");
        auto window = openWindow();
        // A file from an earlier export that a stopped run must leave untouched.
        const QString out = dir_.filePath("earlier.txt");
        {
            // The QFile closes when the block ends, so its content is on disk before the run
            // starts.
            QFile earlier(out);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            earlier.write("earlier export");
        }
        typeFileName(*window, out);
        // The only question expected is whether to replace the existing file, answered with its
        // first choice.
        answers_ = {0};  // replace it
        QString caption, progress;
        bool progressShown = false;
        // Fires at the first pending-input round of the run, i.e. after the first title.
        QTimer::singleShot(0, window.get(), [&, byClosing] {
            auto* button = window->findChild<QPushButton*>("bbtExport");
            caption = button->text();
            auto* label = window->findChild<QLabel*>("lbNum");
            progress = label->text();
            progressShown = label->isVisible();
            if (byClosing)
                window->close();
            else
                QTest::mouseClick(button, Qt::LeftButton);
        });
        SeenBox stopped;
        answerMessage(stopped);
        // The run happens inside this click, so the timer above and the stop message both fire
        // before the click returns.
        QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
        EXPECT_EQ(caption, u("停止导出"));
        EXPECT_EQ(progress, u("1 / 2\n50.0%"));
        EXPECT_TRUE(progressShown);
        EXPECT_EQ(stopped.text,
                  u("导出已停止，没有写出文件。\r\n原有的文件 ") + out + u(" 保持不变。"));
        // Closing hides the window but leaves it alive; the stop button leaves it visible.
        EXPECT_EQ(window->isVisible(), !byClosing);
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier export");
        EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出MARC数据"));
        // Exactly one question: the one about replacing the file, asked before the run began.
        ASSERT_EQ(questions_.size(), 1u);
        questions_.clear();
    }
}

// Whatever the user presses, ticks or types while a run goes, the file is the one the options
// at the start give: F10 and F11 are ignored and every option's control is disabled.
TEST_F(ExportWindowTest, InputDuringARunDoesNotChangeTheFile) {
    const QString undisturbed = dir_.filePath("undisturbed.txt");
    const QString disturbed = dir_.filePath("disturbed.txt");
    // The same export is made twice, once undisturbed and once with input during the run, and the
    // two files must be equal byte for byte.
    for (const QString& out : {undisturbed, disturbed}) {
        auto window = openWindow();
        typeFileName(*window, out);
        bool prompted = false;
        if (out == disturbed) {
            // This runs inside the run. A prompt handler is installed first, so a password prompt
            // opened by F10 or F11 would be recorded and rejected rather than left open.
            QTimer::singleShot(0, window.get(), [&window, &prompted] {
                whenShown<QInputDialog>([&prompted](QInputDialog* prompt) {
                    prompted = true;
                    prompt->reject();
                });
                auto* prefix = window->findChild<QLineEdit*>("edBarLeft");
                QTest::keyClick(prefix, Qt::Key_F10);
                QTest::keyClick(prefix, Qt::Key_F11);
                QTest::keyClicks(prefix, QStringLiteral("ZZ"));
                // Each of these clicks would change the output if it reached the options; they
                // must have no effect.
                for (const char* box : {"cbGuan", "cbTiaoma", "cb905e", "cbFreeBM"})
                    QTest::mouseClick(window->findChild<QWidget*>(box), Qt::LeftButton);
            });
        }
        SeenBox summary;
        answerMessage(summary);
        QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
        EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!"))) << out.toStdString();
        // No prompt came, so F10 and F11 were ignored during the run.
        EXPECT_FALSE(prompted);
    }
    QFile a(undisturbed);
    QFile b(disturbed);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(ExportWindowTest, FailingCreationIsReportedAndTheWindowStillOpens) {
    // Dropping lib_regs makes setting up the window fail; the report is shown while the window is
    // being built, so its answer is installed before openWindow.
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
    // The store list still has both stores after the failure, and the file name field holds the
    // fixed text checked on the next line.
    EXPECT_EQ(child<QListWidget>(*window, "lstShuKu")->count(), 2);
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), u("C:\\Book"));
    EXPECT_EQ(window->windowTitle(), ExportForm::kDesignCaption);
}

TEST_F(ExportWindowTest, SaveDialogOffersTheFiltersAndTakesTheChosenName) {
    auto window = openWindow();
    const QString before = child<QLineEdit>(*window, "edFileName")->text();
    // The three types in the order the dialog lists them; the first is the one selected on the
    // first opening.
    const QStringList types{u("CNMARC ISO 2709 (GBK) (*.txt *.iso)"),
                            u("CNMARC ISO 2709 (UTF-8) (*.iso *.mrc)"),
                            u("MARCXML (UTF-8) (*.xml)")};
    whenShown<QFileDialog>([types](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), types);
        EXPECT_EQ(dialog->selectedNameFilter(), types[0]);
        EXPECT_EQ(dialog->defaultSuffix(), u("txt"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The dialog's folder, with native separators and a trailing separator, equals the default
        // folder.
        EXPECT_EQ(QDir::toNativeSeparators(dialog->directory().absolutePath()) + QDir::separator(),
                  ExportWindow::defaultFolder());
        // Choosing a type gives the name its extension.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().endsWith(u(".txt"))) << name->text().toStdString();
        dialog->selectNameFilter(types[2]);
        EXPECT_TRUE(name->text().endsWith(u(".xml"))) << name->text().toStdString();
        dialog->reject();
    });
    QTest::mouseClick(child(*window, "btFileName"), Qt::LeftButton);
    // Rejecting the dialog leaves the typed name as it was.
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
    // The chosen name comes back with native separators, and the chosen type sets the model's
    // record form.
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
    // Codes 10 to 31 add 22 titles; with title 4 that is 23 more, and with titles 1 and 3, 25
    // selected.
    for (int code = 10; code < 32; ++code) {
        catalogue_->execBound(
            "insert into lib_bianma (bm_code, bm_bookno, bm_name) values (?1, 'K1', ?2)",
            {std::to_string(code), "书" + std::to_string(code)});
    }
    // Every title from code 4 on gets one copy in store 1, so all of them fall in the selection.
    catalogue_->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark) "
        "select bm_code, 'B' || bm_code, '1', '0' from lib_bianma where bm_code >= 4");
    auto window = openWindow();
    const QString out = dir_.filePath("out.txt");
    typeFileName(*window, out);
    // Hidden files are listed too, so a temporary file left behind by the preview would also show
    // up.
    const QStringList filesBefore = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);

    QString summary, text;
    bool readOnly = false;
    QFont font;
    struct Indent {
        QString start;
        qreal margin, first;
    };
    std::vector<Indent> indents;
    // The dialog's text, font and block formats are read while it is shown, then it is rejected.
    whenShown<PreviewDialog>([&](PreviewDialog* dialog) {
        summary = dialog->findChild<QLabel*>("lbSelected")->text();
        auto* records = dialog->findChild<QTextEdit*>("edRecords");
        text = records->toPlainText();
        readOnly = records->isReadOnly();
        font = records->font();
        // A long field's continuation lines start under its text: a hanging indent of the
        // columns before the text (7 for a data field, 4 for a control field).
        for (QTextBlock block = records->document()->begin(); block.isValid();
             block = block.next()) {
            const QString line = block.text();
            const QTextBlockFormat format = block.blockFormat();
            indents.push_back({line.left(4), format.leftMargin(), format.textIndent()});
        }
        dialog->reject();
    });
    QTest::mouseClick(child(*window, "btPreview"), Qt::LeftButton);

    EXPECT_EQ(
        summary,
        u("所选范围共25种图书，预览前20种，导出格式：CNMARC ISO 2709 (GBK)。预览不写出文件。"));
    EXPECT_TRUE(readOnly);
    // The first 20 are titles 1, 3, 4 and 10 to 26; title 4 is too long, so 19 records begin with
    // a 001 line.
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
    // Equal advances for 'M', 'i' and '$' show a fixed-width font; one column is the width of 'M'.
    const int column = metrics.horizontalAdvance(QLatin1Char('M'));
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), column) << info.family().toStdString();
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('$')), column);
    EXPECT_TRUE(
        QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::SimplifiedChinese))
        << info.family().toStdString();
    // Lines starting "001 " hang by 4 columns, any other line whose fourth character is a space by
    // 7, and all others by none. The first-line indent is the negative of the margin, so the first
    // line starts at the left and continuations start under the text.
    for (const Indent& indent : indents) {
        const int columns = indent.start == u("001 ")                            ? 4
                            : indent.start.size() == 4 && indent.start[3] == ' ' ? 7
                                                                                 : 0;
        EXPECT_DOUBLE_EQ(indent.margin, columns * column) << indent.start.toStdString();
        EXPECT_DOUBLE_EQ(indent.first, -indent.margin) << indent.start.toStdString();
    }

    // Neither the export file nor any other file appeared in the folder, and the export button is
    // usable again.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    EXPECT_TRUE(child(*window, "bbtExport")->isEnabled());
}

// A typed name whose extension stands for another form is asked about before the run: use the
// form of the name, keep the chosen one, or go back and change the name.
TEST_F(ExportWindowTest, TypedNameOfAnotherFormIsAskedAbout) {
    auto window = openWindow();
    const QString out = dir_.filePath("gui20k.xml");
    typeFileName(*window, out);
    child(*window, "btFileName")->setFocus();
    // With no answer queued the question returns its last choice, the way back: nothing is written
    // and the focus returns to the file name.
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);  // no answer: back
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].text, u("文件扩展名是.xml，但导出格式是 CNMARC ISO 2709 (GBK)。\n"
                                    "要按扩展名导出为 MARCXML 吗？"));
    EXPECT_EQ(questions_[0].choices,
              QStringList({u("导出为 MARCXML"), u("仍导出为 CNMARC ISO 2709 (GBK)"), u("返回")}));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QApplication::focusWidget(), child(*window, "edFileName"));

    // Keep the chosen form: ISO 2709 records under the name as typed.
    answers_ = {1};
    SeenBox summary;
    answerMessage(summary);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    EXPECT_TRUE(summary.text.contains(u("导出格式：CNMARC ISO 2709 (GBK)")))
        << summary.text.toStdString();
    EXPECT_TRUE(readAll(out).ends_with("\x1D\r\n"));

    // Use the form of the name. The file is the one this window just wrote: no second question.
    questions_.clear();
    answers_ = {0};
    answerMessage(summary);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_EQ(window->form().recordForm, RecordForm::MarcXml);
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), out);
    EXPECT_TRUE(summary.text.contains(u("导出格式：MARCXML"))) << summary.text.toStdString();
    EXPECT_TRUE(readAll(out).starts_with("<?xml"));

    // The spreadsheet is what F10 switches to: it asks for the password as F10 does.
    const QString csv = dir_.filePath("gui20k.csv");
    typeFileName(*window, csv);
    questions_.clear();
    // Switching to CSV this way needs the password, so the prompt's answer is queued before the
    // click together with the summary's.
    answers_ = {0};
    answerPassword("wq");
    answerMessage(summary);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].text.endsWith(u("（和F10一样，换成 Excel数据 (CSV) 要输入密码。）")));
    EXPECT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));
    EXPECT_EQ(child<QLineEdit>(*window, "edFileName")->text(), csv);
    EXPECT_TRUE(readAll(csv).starts_with("bm_code,"));
}

// An existing file whose name was typed is replaced only when the user says so; a file this
// window wrote itself is not asked about again.
TEST_F(ExportWindowTest, ExistingTypedFileIsReplacedOnlyWhenTheUserSaysSo) {
    auto window = openWindow();
    const QString out = dir_.filePath("Book.txt");
    {
        QFile earlier(out);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    typeFileName(*window, out);
    // No answer means the way back: the earlier content stays.
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);  // no answer: back
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].text,
              u("文件 ") + out + u(" 已经存在。\n要用这次导出的数据替换它吗？"));
    EXPECT_EQ(questions_[0].choices, QStringList({u("替换"), u("返回")}));
    EXPECT_EQ(readAll(out), "earlier export");

    answers_ = {0};
    SeenBox summary;
    answerMessage(summary);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    // Two questions in all: the one turned down above and the one answered "replace" now.
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!")));
    EXPECT_TRUE(readAll(out).ends_with("\x1D\r\n"));

    answerMessage(summary);
    QTest::mouseClick(child(*window, "bbtExport"), Qt::LeftButton);
    // Still two: the file this window wrote is replaced without asking again.
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_TRUE(summary.text.startsWith(u("编码MARC数据导出成功!")));
}

// 浏览 opens in the folder of 文件名 with its name in the form's extension, also after F10; the
// dialog asks itself before it picks an existing file.
TEST_F(ExportWindowTest, BrowseAfterF10OffersTheFolderOfTheFileNameAndCsv) {
    auto window = openWindow();
    ASSERT_TRUE(QDir(dir_.path()).mkdir("exports"));
    const QString folder = dir_.filePath("exports");
    // The file name sits in a folder other than the default one, and F10 then switches the form to
    // CSV.
    typeFileName(*window, folder + "/Book20261213.txt");
    answerPassword("wq");
    QTest::keyClick(child(*window, "edFileName"), Qt::Key_F10);
    ASSERT_EQ(child<QPushButton>(*window, "bbtExport")->text(), u("导出Excel数据"));

    for (const char* typed : {"/Book20261213.csv", "/gui20k.xml"}) {
        SCOPED_TRACE(typed);
        typeFileName(*window, folder + typed);
        QString directory, name, suffix;
        QStringList filters;
        bool asksBeforeReplacing = false;
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            directory = dialog->directory().absolutePath();
            name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->reject();
        });
        QTest::mouseClick(child(*window, "btFileName"), Qt::LeftButton);
        EXPECT_EQ(directory, folder);
        // The offered name keeps the typed base name and takes the form's extension: "gui20k.xml"
        // becomes "gui20k.csv".
        EXPECT_EQ(name, QString(typed).mid(1).replace(u(".xml"), u(".csv")));
        EXPECT_EQ(filters, QStringList{u("Excel数据 (*.csv)")});
        EXPECT_EQ(suffix, u("csv"));
        EXPECT_TRUE(asksBeforeReplacing);
    }
}

// The standard question: caption "提示信息", a button per choice, the way back for Esc.
TEST_F(ExportWindowTest, StandardQuestionBox) {
    const QStringList choices{u("导出为 MARCXML"), u("仍导出为 CNMARC ISO 2709 (GBK)"), u("返回")};
    // 0 and 1 press those buttons; -1 presses Esc, which must give the last choice, index 2.
    for (const int pressed : {0, 1, -1}) {
        SCOPED_TRACE(pressed);
        SeenBox seen;
        QStringList buttons;
        QString defaultButton;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            // The box's button order may differ from the order of the choices, so both lists are
            // sorted before they are compared.
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            defaultButton = box->defaultButton()->text();
            if (pressed < 0) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == choices[pressed])
                    button->click();
            }
        });
        const int answer = ExportWindow::ask(nullptr, u("文件扩展名是.xml"), choices);
        EXPECT_EQ(answer, pressed < 0 ? 2 : pressed);
        EXPECT_EQ(seen.caption, u("提示信息"));
        EXPECT_EQ(seen.text, u("文件扩展名是.xml"));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        buttons.sort();
        QStringList sorted = choices;
        sorted.sort();
        EXPECT_EQ(buttons, sorted);
        // The way back is the default button, the one Return would press.
        EXPECT_EQ(defaultButton, u("返回"));
    }
}

}  // namespace
