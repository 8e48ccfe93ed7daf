// The window's check with real widgets under the offscreen platform: 检查 runs with the
// progress and the stop button as an export does, then shows the report: the counts per kind,
// the findings in a table that sorts by any column, and 保存报告 writing the CSV file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "db/database.h"
#include "run/checkreport.h"
#include "run/checkrun.h"
#include "support/catalogue.h"
#include "support/checkcatalogue.h"
#include "support/files.h"
#include "support/qtapp.h"
#include "support/whenshown.h"
#include "window/checkdialog.h"
#include "window/exportwindow.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Looks up a descendant widget by object name. When none exists it records a non-fatal failure
// that names the missing widget, then returns null.
QWidget* child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// What the report showed, read before it is closed.
struct SeenReport {
    // Starts at -1, which no row count can equal, so the row check fails if the report dialog
    // never appeared.
    int rows = -1;
    QString counts;
    QStringList columns;
    QString firstCodeDescending;
    QString firstSeverityAscending;
    QString saved;
};

class CheckWindow : public ::testing::Test {
  protected:
    // Builds the one QApplication for the suite unless one already exists. argc and argv are
    // static because QApplication keeps referring to them for as long as it lives.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "checkwindow_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        ensureCoreApplication();
    }

    // Each test gets its own catalogue file in a fresh temporary directory, with the titles the
    // check is meant to find. It also gets a window on that database.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        cat_ = std::make_unique<Catalogue>(dir_.filePath(QStringLiteral("lib.db")).toStdString());
        addCheckTitles(*cat_);
        db_ = Database::open(QStringLiteral("sqlite:") + QString::fromStdString(cat_->path()), {},
                             {});
        window_ = std::make_unique<ExportWindow>(*db_);
        // The save question is replaced, so no file dialog opens. The replacement keeps the
        // suggested name for a later check and always answers with a fixed path in the temporary
        // directory.
        window_->setReportFileAsk([this](QWidget*, const QString& suggested) {
            suggested_ = suggested;
            return dir_.filePath(QStringLiteral("报告.csv"));
        });
        window_->show();
        // The copies' own prices in the records, ticked as a user ticks it.
        QTest::mouseClick(child(*window_, "cbTmPrice"), Qt::LeftButton, {}, QPoint(5, 10));
        ASSERT_TRUE(window_->form().cbTmPrice.ticked);
    }

    // Declared first so it is destroyed last: members go in reverse order (window_, db_, cat_,
    // dir_), so the directory outlives the files opened in it.
    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> cat_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ExportWindow> window_;
    QString suggested_;
};

TEST_F(CheckWindow, TheReportShowsSortsAndSaves) {
    SeenReport seen;
    // The handler is registered before btCheck is clicked, so it is in place when the report
    // appears. Everything is read inside it because the dialog is rejected at its end.
    whenShown<CheckDialog>([&seen](CheckDialog* dialog) {
        auto* table = dialog->findChild<QTableView*>(QStringLiteral("tbFindings"));
        QAbstractItemModel* model = table->model();
        seen.rows = model->rowCount();
        for (int c = 0; c < model->columnCount(); ++c)
            seen.columns << model->headerData(c, Qt::Horizontal).toString();
        seen.counts = dialog->findChild<QLabel*>(QStringLiteral("lbCounts"))->text();
        // The code sorts as a number: 18 comes before 9.
        table->sortByColumn(0, Qt::DescendingOrder);
        seen.firstCodeDescending = model->index(0, 0).data().toString();
        // Column 3 is the severity column, the fourth heading of the saved CSV.
        table->sortByColumn(3, Qt::AscendingOrder);
        seen.firstSeverityAscending = model->index(0, 3).data().toString();
        // The save goes through the replaced question above, so the report is written to 报告.csv in
        // the temporary directory and lbSaved shows that path.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btSaveReport")),
                          Qt::LeftButton);
        seen.saved = dialog->findChild<QLabel*>(QStringLiteral("lbSaved"))->text();
        // Rejecting closes the report, which lets the click on btCheck finish.
        dialog->reject();
    });
    QTest::mouseClick(child(*window_, "btCheck"), Qt::LeftButton);

    EXPECT_EQ(seen.rows, int(expectedCheckFindings().size()));
    EXPECT_EQ(seen.columns, reportColumns());
    EXPECT_THAT(seen.counts.toStdString(), HasSubstr("检查了18种图书：错误8条，提示7条"));
    EXPECT_THAT(seen.counts.toStdString(), HasSubstr("复本没有条码（905，提示）：1"));
    EXPECT_EQ(seen.firstCodeDescending, QStringLiteral("18"));
    EXPECT_EQ(seen.firstSeverityAscending, QStringLiteral("提示"));
    EXPECT_THAT(suggested_.toStdString(), HasSubstr("检查报告"));

    const QString path = dir_.filePath(QStringLiteral("报告.csv"));
    EXPECT_EQ(seen.saved, QStringLiteral("报告已保存到 ") + path);
    const std::string csv = readAll(path);
    // The file begins with the UTF-8 byte order mark EF BB BF, then the header and the finding
    // with code 4.
    EXPECT_THAT(csv, StartsWith("\xEF\xBB\xBF代码,题名,字段,严重程度,问题,内容\r\n"
                                "4,书名,010,错误,ISBN格式或校验位不对,978-7-02-008693-2\r\n"));
    // A character that GBK cannot hold is written as "?", and the content cell keeps the original
    // character in parentheses.
    EXPECT_THAT(csv, HasSubstr("\r\n18,书名,210,提示,有GBK中没有的字符，导出为“?”,"
                               "?山出版社（原字符：䶮）\r\n"));
    // One line per finding after the header, each ended by CR LF.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + seen.rows);
    // Counting CR as well as LF means a lone LF inside a field would make the two counts differ.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 1 + seen.rows);

    // The window is as it was before the check.
    EXPECT_TRUE(child(*window_, "btCheck")->isVisible());
    // bbtExport also serves as the stop button during a run, so its caption must be back to the
    // export mode.
    EXPECT_FALSE(child(*window_, "pgBar")->isVisible());
    EXPECT_EQ(qobject_cast<QPushButton*>(child(*window_, "bbtExport"))->text(),
              ExportForm::kMarcMode);
}

TEST_F(CheckWindow, RunsWithTheProgressAndStopsOnTheStopButton) {
    QString caption;
    bool progressShown = false;
    bool checkHidden = false;
    // A zero timer fires only when events are processed. The test expects that to happen while the
    // check runs, when bbtExport carries the stop caption, the progress bar shows and btCheck is
    // hidden.
    QTimer::singleShot(0, [&] {
        auto* stop = qobject_cast<QPushButton*>(child(*window_, "bbtExport"));
        caption = stop->text();
        progressShown = child(*window_, "pgBar")->isVisible();
        checkHidden = !child(*window_, "btCheck")->isVisible();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    QString message;
    whenShown<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    bool reportShown = false;
    whenShown<CheckDialog>([&reportShown](CheckDialog* dialog) {
        reportShown = true;
        dialog->reject();
    });
    QTest::mouseClick(child(*window_, "btCheck"), Qt::LeftButton);
    EXPECT_EQ(caption, kCheckStopCaption);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(checkHidden);
    EXPECT_EQ(message, kCheckStoppedMessage);
    // Gives a report dialog time to appear if one were still on its way, before asserting that
    // none was shown.
    QTest::qWait(100);
    EXPECT_FALSE(reportShown);
    EXPECT_TRUE(child(*window_, "btCheck")->isEnabled());
}

TEST_F(CheckWindow, AReportThatCannotBeSavedSaysSo) {
    // A hand-built result with one finding, so the dialog opens without a check being run.
    CheckResult result;
    result.titles = 1;
    result.findings.push_back({4,
                               {},
                               QStringLiteral("书名"),
                               FindingKind::IsbnMalformed,
                               QStringLiteral("010"),
                               QStringLiteral("x")});
    // The folder in this path does not exist, so writing the report there fails.
    const QString folder = dir_.filePath(QStringLiteral("没有的文件夹/报告.csv"));
    CheckDialog dialog(result, folder, {db_->catalogueFile(), db_->catalogueIdentity()},
                       [&folder](QWidget*, const QString&) { return folder; });
    QStringList messages;
    // One handler for each failed save, since every failure shows its own message box.
    for (int i = 0; i < 2; ++i) {
        whenShown<QMessageBox>([&messages](QMessageBox* box) {
            messages << box->text();
            box->accept();
        });
    }
    // The catalogue's bytes are read before the second save so they can be compared afterwards.
    const std::string catalogue = readAll(QString::fromStdString(cat_->path()));
    EXPECT_FALSE(dialog.saveReport(folder));
    // Nor over the catalogue, which stays as it was.
    EXPECT_FALSE(dialog.saveReport(QString::fromStdString(cat_->path())));
    EXPECT_EQ(readAll(QString::fromStdString(cat_->path())), catalogue);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_THAT(messages[0].toStdString(), HasSubstr("检查报告没有写出"));
    EXPECT_THAT(messages[1].toStdString(), HasSubstr("正在读取的数据库文件"));
}

}  // namespace
