// The export run on real SQLite catalogues and real files: framing, the summary and its
// counters, progress and the window's running state, and every way a run can stop or lose
// titles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/assembly.h"
#include "marc/recordwriter.h"
#include "run/exportrun.h"
#include "sheet/sheetline.h"
#include "support/catalogue.h"
#include "support/files.h"
#include "support/marcreaders.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Outcome = ExportResult::Outcome;

namespace {

const QString kFileFailed = QStringLiteral("创建文件失败！检查目录或文件名是否有错！");

struct Shown {
    QString text;
    MessageIcon icon;
    QString details;
};

class RecordingSurface : public ExportSurface {
  public:
    // Called with the number of the call (from 1); returning false interrupts the run.
    std::function<bool(int)> onInput;
    int inputCalls = 0;
    std::vector<Shown> messages;
    std::vector<QString> reports;
    int focusCalls = 0;

    bool processPendingInput() override {
        ++inputCalls;
        return onInput ? onInput(inputCalls) : true;
    }
    void showMessage(const QString& text, MessageIcon icon, const QString& details) override {
        messages.push_back({text, icon, details});
    }
    void showErrorReport(const QString& failure) override { reports.push_back(failure); }
    void focusFileName() override { ++focusCalls; }
};

// The records of a MARC file, each checked to be followed by exactly CR LF.
std::vector<std::string> framedRecords(const std::string& file) {
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\x1D\r\n", at);
        EXPECT_NE(end, std::string::npos) << "unframed tail at " << at;
        if (end == std::string::npos)
            break;
        records.push_back(file.substr(at, end + 1 - at));
        at = end + 3;
    }
    return records;
}

class ExportRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        cat_ = std::make_unique<Catalogue>(dir_.filePath(QStringLiteral("lib.db")).toStdString());
        cat_->exec("insert into lib_cunfang values (1, '总库'), (2, '阅览库');");
        output_ = dir_.filePath(QStringLiteral("out.txt"));
        db_ = Database::open(QStringLiteral("sqlite:") + QString::fromStdString(cat_->path()), {},
                             {});
        form_.FormCreate(*db_, QDateTime::currentDateTime(), dir_.path() + "/", 96);
        form_.edFileName.caption = output_;
    }

    void addTitle(long long code, const std::string& name = "书名",
                  const std::string& summary = "") {
        cat_->execBound(
            "insert into lib_bianma (bm_code, bm_bookid, bm_isbn, bm_bookno, bm_allclass, "
            "bm_date, bm_price, bm_name, bm_author, bm_publish, bm_summaary) values (?1, "
            "'7-111-1', '7-111-1', 'I247/12', 'I247', '2024-01-15 00:00:00', 25.5, ?2, '某某著', "
            "'出版社', ?3)",
            {std::to_string(code), name, summary});
    }
    void addCopy(long long code, const std::string& barcode, const std::string& mark = "0") {
        cat_->execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) "
            "values (?1, ?2, '1', ?3, '2024-02-01 00:00:00')",
            {std::to_string(code), barcode, mark});
    }
    // Titles 1..n, each with one normal copy.
    void addTitles(int n) {
        for (int code = 1; code <= n; ++code) {
            addTitle(code);
            addCopy(code, "B" + std::to_string(100000 + code));
        }
    }

    ExportResult run(const CatalogueReading& reading = {}) {
        return bbtExportClick(form_, *db_, surface_, reading);
    }
    ExportResult runInBatchesOf(std::size_t titles) {
        CatalogueReading reading;
        reading.titlesPerBatch = titles;
        return run(reading);
    }

    void sheetMode() { form_.bbtExport.caption = ExportForm::kSheetMode; }
    // After the first title the row of title 3 is deleted; after the third the table is gone.
    // A batch is read while the one before it is built: with batches of one title, what
    // changes after title N is seen from title N + 2 on.
    void loseTitlesDuringTheRun() {
        surface_.onInput = [this](int call) {
            if (call == 1)
                cat_->exec("delete from lib_bianma where bm_code = 3");
            if (call == 3)
                cat_->exec("drop table lib_bianma");
            return true;
        };
    }

    // The run stopped with the database's text about `table` in the error report, wrote
    // nothing and left the window as it was.
    void expectStoppedByTheDatabase(const ExportResult& result, const std::string& table) {
        EXPECT_EQ(result.outcome, Outcome::DatabaseFailed);
        EXPECT_TRUE(surface_.messages.empty());
        ASSERT_EQ(surface_.reports.size(), 1u);
        EXPECT_THAT(surface_.reports[0].toStdString(),
                    HasSubstr(kDatabaseFailedMessage.toStdString()));
        EXPECT_THAT(surface_.reports[0].toStdString(), HasSubstr(table));
        EXPECT_THAT(result.message.toStdString(), Not(HasSubstr("成功")));
        expectEarlierFileKept();
        expectRestored();
    }

    void expectRestored() {
        EXPECT_TRUE(form_.bbtExport.enabled);
        EXPECT_NE(form_.bbtExport.caption, ExportForm::kStopCaption);
        EXPECT_TRUE(form_.BitBtn2.enabled);
        EXPECT_TRUE(form_.grpShuKu.enabled);
        EXPECT_FALSE(form_.pgBar.shown);
        EXPECT_FALSE(form_.lbNum.shown);
    }

    void writeEarlierFile() {
        QFile old(output_);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("earlier export");
    }
    // The earlier file is as it was and no temporary file is left beside it.
    void expectEarlierFileKept() {
        EXPECT_EQ(readAll(output_), "earlier export");
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral("lib.db"), QStringLiteral("out.txt")}));
    }

    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> cat_;
    std::unique_ptr<Database> db_;
    ExportForm form_;
    RecordingSurface surface_;
    QString output_;
};

// The system's two lines, then what a librarian needs to find the file: its form, its full path
// and the time the run took.
TEST(Summary, CountsFormFileAndTime) {
    ExportResult result;
    result.titles = result.selected = 1200;
    result.copies = 3000;
    result.formName = QStringLiteral("CNMARC ISO 2709 (GBK)");
    result.file = QStringLiteral("/srv/export/Book20240607.txt");
    result.milliseconds = 12345;
    EXPECT_EQ(summaryText(result), QStringLiteral("编码MARC数据导出成功!\r\n1200种，3000册 图书\r\n"
                                                  "导出格式：CNMARC ISO 2709 (GBK)\r\n"
                                                  "文件：/srv/export/Book20240607.txt\r\n"
                                                  "用时：12.3秒"));

    result.titles = result.selected = 5;
    result.copies = 0;
    result.notWritten = {{2, QStringLiteral("x"), {}}, {4, QStringLiteral("y"), {}}};
    result.formName = QStringLiteral("MARCXML");
    result.milliseconds = 3725049;  // over an hour: also in hours, minutes and seconds
    EXPECT_EQ(summaryText(result), QStringLiteral("编码MARC数据导出成功!\r\n5种，0册 图书\r\n"
                                                  "2种未导出\r\n"
                                                  "导出格式：MARCXML\r\n"
                                                  "文件：/srv/export/Book20240607.txt\r\n"
                                                  "用时：3725.0秒（1:02:05）"));
}

TEST(ErrorReport, AppendsAStopAfterCharactersSortingAfterIt) {
    EXPECT_EQ(errorReportText(QStringLiteral("no such table: lib_bianma")),
              QStringLiteral("no such table: lib_bianma."));
    EXPECT_EQ(errorReportText(QStringLiteral("表不存在")), QStringLiteral("表不存在."));
    EXPECT_EQ(errorReportText(QStringLiteral("Connection lost.")),
              QStringLiteral("Connection lost."));
    EXPECT_EQ(errorReportText(QStringLiteral("code -")), QStringLiteral("code -"));
    EXPECT_EQ(errorReportText(QString()), QString());
}

TEST_F(ExportRun, EmptySelectionReplacesTheFileAndReportsZero) {
    for (bool marc : {true, false}) {
        SCOPED_TRACE(marc ? "MARC" : "spreadsheet");
        {
            QFile old(output_);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        if (!marc)
            sheetMode();
        form_.edFileName.caption = QStringLiteral(" \t") + output_ + QStringLiteral("  ");

        const ExportResult result = run();
        EXPECT_EQ(result.outcome, Outcome::Finished);
        EXPECT_EQ(readAll(output_), marc ? std::string() : spreadsheetHeader() + "\r\n");
        ASSERT_EQ(surface_.messages.size(), 1u);
        // A scheduled export with nothing new is no failure, and says so.
        EXPECT_TRUE(surface_.messages[0].text.startsWith(
            QStringLiteral("编码MARC数据导出成功!\r\n0种，0册 图书\r\n没有符合条件的图书\r\n"
                           "导出格式：%1\r\n文件：%2\r\n用时：")
                .arg(marc ? QStringLiteral("CNMARC ISO 2709 (GBK)")
                          : QStringLiteral("Excel数据 (CSV)"),
                     output_)))
            << surface_.messages[0].text.toStdString();
        EXPECT_EQ(surface_.messages[0].icon, MessageIcon::Information);
        EXPECT_EQ(surface_.inputCalls, 0);
        expectRestored();
        surface_.messages.clear();
    }
}

// MARCXML: one collection, even for an empty selection, with the records in the order the
// selection gives the titles, as in the GBK file.
TEST_F(ExportRun, MarcXmlIsOneCollectionInSelectionOrder) {
    form_.selectRecordForm(RecordForm::MarcXml);
    const auto writer = makeRecordWriter(RecordForm::MarcXml);
    EXPECT_EQ(run().outcome, Outcome::Finished);
    EXPECT_EQ(readAll(output_), writer->header() + writer->footer());

    for (const long long code : {3, 1, 2}) {
        addTitle(code);
        addCopy(code, "B" + std::to_string(code));
    }
    // The record identifiers in the order a file holds them.
    const auto identifiers = [](const std::string& file) {
        std::vector<std::string> ids;
        for (std::size_t at = 0; (at = file.find("01202400000", at)) != std::string::npos; ++at)
            ids.push_back(file.substr(at, 12));
        return ids;
    };
    form_.selectRecordForm(RecordForm::Iso2709Gbk);
    EXPECT_EQ(run().outcome, Outcome::Finished);
    const std::vector<std::string> selectionOrder = identifiers(readAll(output_));
    ASSERT_EQ(selectionOrder.size(), 3u);

    form_.selectRecordForm(RecordForm::MarcXml);
    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(result.written, 3);
    const std::string file = readAll(output_);
    EXPECT_TRUE(file.starts_with(writer->header()));
    EXPECT_TRUE(file.ends_with("</record>\n" + writer->footer()));
    EXPECT_EQ(identifiers(file), selectionOrder);
    const FileReading reading = readMarcXmlFile(file);
    EXPECT_THAT(reading.problems, ::testing::IsEmpty());
    EXPECT_EQ(reading.yazRecords, 3);
}

TEST_F(ExportRun, WritesOneFramedRecordPerTitleThatReadersAccept) {
    addTitles(3);
    // Line breaks in catalogue text must not break the framing or the lengths.
    cat_->execBound("update lib_bianma set bm_name = ?1, bm_author = ?2 where bm_code = 2",
                    {"上册\r\n下册", "张三\n著"});

    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    const std::string file = readAll(output_);
    const std::vector<std::string> records = framedRecords(file);
    ASSERT_EQ(records.size(), 3u);
    std::string joined;
    for (const std::string& record : records) {
        EXPECT_EQ(std::stoul(record.substr(0, 5)), record.size());
        EXPECT_EQ(record.find_first_of("\r\n"), std::string::npos);
        joined += record;
    }
    EXPECT_THAT(gbk::toUnicode(records[1]).toStdString(), HasSubstr("上册  下册"));

    const ReaderReport yaz = yazMarcDump(joined);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_THAT(yaz.output, Not(HasSubstr("Bad")));
    const ReaderReport perl = perlMarcRecord(file);
    EXPECT_EQ(perl.output, "records: 3\n");

    EXPECT_EQ(result.titles, 3);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(surface_.messages.back().text, summaryText(result));
    EXPECT_THAT(result.message.toStdString(),
                HasSubstr("\r\n文件：" + output_.toStdString() + "\r\n"));
    EXPECT_EQ(result.copies, 3);
    expectRestored();
}

TEST_F(ExportRun, OversizedRecordIsLeftOutAndReported) {
    addTitles(3);
    cat_->execBound("update lib_bianma set bm_summaary = ?1 where bm_code = 2",
                    {std::string(10000, 'x')});

    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(framedRecords(readAll(output_)).size(), 2u);
    EXPECT_EQ(result.titles, 3);
    ASSERT_EQ(result.notWritten.size(), 1u);
    EXPECT_EQ(result.notWritten[0].code, 2);
    const Shown& summary = surface_.messages.back();
    EXPECT_EQ(summary.text, summaryText(result));
    EXPECT_THAT(summary.text.toStdString(), HasSubstr("\r\n1种未导出"));
    EXPECT_THAT(summary.details.toStdString(), HasSubstr("2: "));
    EXPECT_THAT(summary.details.toStdString(), HasSubstr("ISO 2709"));
}

TEST_F(ExportRun, SpreadsheetModeWritesHeaderThenOneLinePerTitle) {
    addTitles(2);
    addCopy(2, "B200002");
    sheetMode();

    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    const std::string file = readAll(output_);
    ASSERT_EQ(file.rfind(spreadsheetHeader() + "\r\n", 0), 0u);
    const std::string lines = file.substr(spreadsheetHeader().size() + 2);
    EXPECT_THAT(lines, ::testing::StartsWith("1,"));
    EXPECT_THAT(lines, HasSubstr("\r\n2,"));
    EXPECT_EQ(lines.substr(lines.size() - 2), "\r\n");
    EXPECT_TRUE(surface_.messages.back().text.startsWith(
        QStringLiteral("编码MARC数据导出成功!\r\n2种，3册 图书\r\n导出格式：Excel数据 (CSV)\r\n")));
}

TEST_F(ExportRun, FailedCheckLeavesEverythingAsItWas) {
    addTitles(1);
    form_.cbBookAll.ticked = false;
    for (Control& box : form_.categories)
        box.ticked = false;

    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::CheckFailed);
    ASSERT_EQ(surface_.messages.size(), 1u);
    EXPECT_EQ(surface_.messages[0].text, QStringLiteral("必须选中图书种类"));
    EXPECT_EQ(surface_.messages[0].icon, MessageIcon::Information);
    EXPECT_FALSE(QFile::exists(output_));
    EXPECT_EQ(surface_.inputCalls, 0);
    expectRestored();
}

TEST_F(ExportRun, RejectedSelectionIsReportedWithoutAFile) {
    addTitles(1);
    cat_->exec("drop table lib_tiaoma");

    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::DatabaseFailed);
    ASSERT_EQ(surface_.reports.size(), 1u);
    EXPECT_THAT(surface_.reports[0].toStdString(), HasSubstr("lib_tiaoma"));
    EXPECT_EQ(result.message, errorReportText(surface_.reports[0]));
    EXPECT_TRUE(surface_.messages.empty());
    EXPECT_FALSE(QFile::exists(output_));
    expectRestored();
}

TEST_F(ExportRun, FileFailuresGiveTheFileMessageAndNoSummary) {
    addTitles(3);
    const struct {
        QString name;
        QString message;
    } cases[] = {{QStringLiteral("/dev/full"), kDiskFullMessage},
                 {dir_.filePath("missing/out.txt"), kFileFailed},
                 {dir_.path(), kFileFailed},
                 {QStringLiteral("  "), kFileFailed}};
    for (bool marc : {true, false}) {
        for (const auto& [name, message] : cases) {
            SCOPED_TRACE((marc ? "MARC " : "spreadsheet ") + name.toStdString());
            if (!marc)
                sheetMode();
            surface_ = RecordingSurface();
            form_.edFileName.caption = name;

            const ExportResult result = run();
            EXPECT_EQ(result.outcome, Outcome::FileFailed);
            ASSERT_EQ(surface_.messages.size(), 1u);
            EXPECT_EQ(surface_.messages[0].text, message);
            EXPECT_EQ(surface_.messages[0].icon, MessageIcon::Error);
            EXPECT_EQ(surface_.focusCalls, 1);
            // A folder is named as one.
            if (name == dir_.path()) {
                EXPECT_EQ(surface_.messages[0].details,
                          QStringLiteral("%1 是文件夹，请在它后面加上文件名。").arg(dir_.path()));
            }
            expectRestored();
        }
    }
}

// A stopped run writes nothing: the earlier file of that name stays as it was.
TEST_F(ExportRun, StopWritesNothingAndKeepsTheEarlierFile) {
    addTitles(3);
    for (bool marc : {true, false}) {
        SCOPED_TRACE(marc ? "MARC" : "spreadsheet");
        if (!marc)
            sheetMode();
        writeEarlierFile();
        surface_ = RecordingSurface();
        surface_.onInput = [](int call) { return call < 2; };

        const ExportResult result = run();
        EXPECT_EQ(result.outcome, Outcome::Interrupted);
        EXPECT_EQ(result.titles, 2);
        expectEarlierFileKept();
        ASSERT_EQ(surface_.messages.size(), 1u);
        EXPECT_EQ(surface_.messages[0].text,
                  kStoppedMessage + QStringLiteral("\r\n原有的文件 %1 保持不变。").arg(output_));
        expectRestored();
    }
    // Without an earlier file there is none to keep.
    QFile::remove(output_);
    surface_ = RecordingSurface();
    surface_.onInput = [](int call) { return call < 2; };
    EXPECT_EQ(run().outcome, Outcome::Interrupted);
    ASSERT_EQ(surface_.messages.size(), 1u);
    EXPECT_EQ(surface_.messages[0].text, kStoppedMessage);
}

// Titles were selected and none could be written: an empty file in place of the earlier one
// would be a loss, so the earlier file stays and the run says so instead of a success.
TEST_F(ExportRun, NoTitleWrittenKeepsTheEarlierFileAndSaysSo) {
    addTitles(3);
    cat_->execBound("update lib_bianma set bm_summaary = ?1", {std::string(10000, 'x')});
    for (const RecordForm form : {RecordForm::Iso2709Gbk, RecordForm::Iso2709Utf8}) {
        SCOPED_TRACE(int(form));
        form_.selectRecordForm(form);
        writeEarlierFile();
        surface_ = RecordingSurface();

        const ExportResult result = run();
        EXPECT_EQ(result.outcome, Outcome::NothingWritten);
        EXPECT_EQ(result.titles, 3);
        EXPECT_EQ(result.notWritten.size(), 3u);
        ASSERT_EQ(surface_.messages.size(), 1u);
        EXPECT_EQ(surface_.messages[0].text, nothingWrittenText(result));
        EXPECT_THAT(
            surface_.messages[0].text.toStdString(),
            ::testing::StartsWith("所选的3种图书都未能导出，没有写出文件！\r\n原有的文件 "));
        EXPECT_THAT(surface_.messages[0].text.toStdString(), Not(HasSubstr("成功")));
        EXPECT_EQ(surface_.messages[0].icon, MessageIcon::Error);
        EXPECT_THAT(surface_.messages[0].details.toStdString(), HasSubstr("3: "));
        expectEarlierFileKept();
        expectRestored();
    }
}

// An agency name (801 $b) that no record can hold would leave every title out: the options are
// refused before the run. The longest name that fits counts the bytes of the form's encoding.
TEST_F(ExportRun, AgencyNameNoRecordCanHoldIsRefusedBeforeTheRun) {
    addTitles(2);
    const std::string longest(9980, 'A');
    const QString chinese = QString(3327, QChar(0x4E66));  // 书: 2 bytes in GBK, 3 in UTF-8
    const struct {
        RecordForm form;
        QString agency;
        bool refused;
    } cases[] = {
        {RecordForm::Iso2709Gbk, QString::fromStdString(longest), false},
        {RecordForm::Iso2709Gbk, QString::fromStdString(longest + "A"), true},
        {RecordForm::Iso2709Gbk, chinese, false},
        {RecordForm::Iso2709Utf8, chinese, true},
        {RecordForm::Iso2709Utf8, QString::fromStdString(longest), false},
        {RecordForm::MarcXml, chinese + chinese, false},  // MARCXML has no length limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.form)) + " " + std::to_string(c.agency.size()));
        form_.selectRecordForm(c.form);
        form_.select801(2);
        form_.edR801.caption = c.agency;
        writeEarlierFile();
        surface_ = RecordingSurface();

        const ExportResult result = run();
        if (c.refused) {
            EXPECT_EQ(result.outcome, Outcome::CheckFailed);
            EXPECT_THAT(result.message.toStdString(), HasSubstr("801字段的单位名称太长"));
            EXPECT_EQ(surface_.inputCalls, 0);
            expectEarlierFileKept();
        } else {
            EXPECT_EQ(result.outcome, Outcome::Finished);
            EXPECT_EQ(result.written, 2);
        }
    }
}

// A catalogue whose bm_code is text: a key that is no integer is one title left out, and a code
// that two rows share is one title, written once with its copies counted once. The run sends as
// many statements as without them.
TEST_F(ExportRun, OddAndSharedKeysAreOneTitleEach) {
    std::string schema = catalogueSchema({});
    schema = schema.substr(0, schema.find('\n'));
    schema.replace(schema.find("bm_code INTEGER PRIMARY KEY"), 27, "bm_code VARCHAR(20)");
    cat_->exec("drop table lib_bianma; " + schema);
    addTitles(3);
    form_.cbOkBook.ticked = false;  // every title, with copies or without
    const long before = db_->statementsExecuted();
    const ExportResult plain = run();
    ASSERT_EQ(plain.outcome, Outcome::Finished);
    const long plainStatements = db_->statementsExecuted() - before;
    const std::string plainFile = readAll(output_);

    addTitle(2, "同一编码的第二行");
    addCopy(2, "B200002");
    cat_->exec("insert into lib_bianma (bm_code, bm_name) values ('12x', '编码不是整数')");
    const long start = db_->statementsExecuted();
    const ExportResult result = run();
    EXPECT_EQ(db_->statementsExecuted() - start, plainStatements);
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(result.selected, 4);
    EXPECT_EQ(result.titles, 4);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(result.copies, plain.copies + 1);  // title 2's second copy, once
    ASSERT_EQ(result.notWritten.size(), 1u);
    EXPECT_EQ(result.notWritten[0].key, QStringLiteral("12x"));
    EXPECT_THAT(surface_.messages.back().details.toStdString(), HasSubstr("12x: "));
    const std::vector<std::string> records = framedRecords(readAll(output_));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_THAT(gbk::toUnicode(records[1]).toStdString(), Not(HasSubstr("第二行")));
    EXPECT_NE(readAll(output_), plainFile);  // title 2 now lists its second copy
}

// A run that finishes replaces the earlier file, also when some titles were not written.
TEST_F(ExportRun, FinishedRunReplacesTheEarlierFile) {
    addTitles(2);
    writeEarlierFile();
    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(framedRecords(readAll(output_)).size(), 2u);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The catalogue changes under a running export, between the reads of two batches (here of one
// title each): a title whose row vanished is listed and the run goes on; a table that vanished
// is a failure of the database, which stops the run after the titles read before it and writes
// nothing, in both modes.
TEST_F(ExportRun, VanishedTitleIsListedAndALostTableStopsTheRun) {
    for (bool marc : {true, false}) {
        SCOPED_TRACE(marc ? "MARC" : "spreadsheet");
        SetUp();
        surface_ = RecordingSurface();
        addTitles(5);
        if (!marc)
            sheetMode();
        writeEarlierFile();
        loseTitlesDuringTheRun();

        const ExportResult result = runInBatchesOf(1);
        expectStoppedByTheDatabase(result, "lib_bianma");
        EXPECT_EQ(result.titles, 4);
        ASSERT_EQ(result.notWritten.size(), 1u);
        EXPECT_EQ(result.notWritten[0].code, 3);
    }
}

// A failure of the database while a title is built (a code table it needs is gone) stops the
// run right after the titles before it, whichever thread built it and however far the building
// of the batch went on; nothing is written.
TEST_F(ExportRun, FailureWhileATitleIsBuiltStopsTheRunAtThatTitle) {
    addTitles(40);
    cat_->exec(
        "update lib_bianma set bm_zhd = '1' where bm_code = 23; drop table lib_zhuangdinglx;");
    writeEarlierFile();

    const ExportResult result = runInBatchesOf(7);
    expectStoppedByTheDatabase(result, "lib_zhuangdinglx");
    EXPECT_EQ(result.titles, 22);
    EXPECT_EQ(result.copies, 22);
}

// The code tables are read before the first title; one that cannot be read fails only the
// titles that need it, so a run whose titles have no currency goes without the currency table.
TEST_F(ExportRun, ACodeTableNoTitleNeedsMayBeMissing) {
    addTitles(3);
    cat_->exec("drop table lib_bibie");
    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(result.written, 3);
    EXPECT_EQ(framedRecords(readAll(output_)).size(), 3u);
}

// A value of one title that cannot be read costs that title only, in both modes.
TEST_F(ExportRun, UnreadableValueIsListedAndTheRunGoesOn) {
    addTitles(3);
    cat_->exec("update lib_bianma set bm_price = 'n/a' where bm_code = 2");
    for (bool marc : {true, false}) {
        SCOPED_TRACE(marc ? "MARC" : "spreadsheet");
        if (!marc)
            sheetMode();
        const ExportResult result = run();
        EXPECT_EQ(result.outcome, Outcome::Finished);
        EXPECT_EQ(result.written, 2);
        ASSERT_EQ(result.notWritten.size(), 1u);
        EXPECT_EQ(result.notWritten[0].code, 2);
        EXPECT_THAT(result.notWritten[0].reason.toStdString(), HasSubstr("n/a"));
    }
}

// The output may never be the catalogue itself, one of its companions or a link to them.
TEST_F(ExportRun, OutputNamingTheCatalogueIsRefused) {
    addTitles(2);
    const QString catalogue = QString::fromStdString(cat_->path());
    const std::string before = readAll(catalogue);
    const QString link = dir_.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(catalogue, link));
    for (const QString& name : {catalogue, link, catalogue + QStringLiteral("-wal"),
                                dir_.filePath(QStringLiteral("./lib.db-journal"))}) {
        SCOPED_TRACE(name.toStdString());
        surface_ = RecordingSurface();
        form_.edFileName.caption = name;
        const ExportResult result = run();
        EXPECT_EQ(result.outcome, Outcome::FileFailed);
        ASSERT_EQ(surface_.messages.size(), 1u);
        EXPECT_EQ(surface_.messages[0].text, kSameAsCatalogueMessage);
        EXPECT_EQ(readAll(catalogue), before);
        EXPECT_FALSE(QFile::exists(catalogue + QStringLiteral("-wal")));
    }
}

// Whatever the user does while a run goes, the file is the one the options at the start give.
TEST_F(ExportRun, OptionsChangedDuringTheRunDoNotChangeTheFile) {
    addTitles(5);
    const ExportResult undisturbed = run();
    ASSERT_EQ(undisturbed.outcome, Outcome::Finished);
    const std::string expected = readAll(output_);

    surface_.onInput = [this](int call) {
        if (call == 2) {
            form_.FormKeyUp(
                ExportForm::kF10, [] { return ExportForm::kPassword; }, 96);
            form_.FormKeyUp(
                ExportForm::kF11, [] { return ExportForm::kPassword; }, 96);
            form_.cbGuan.ticked = true;
            form_.cb905e.ticked = true;
            form_.cbTiaoma.ticked = false;
            form_.edBarLeft.caption = QStringLiteral("ZZ");
            form_.rbR801C.ticked = true;
            form_.edR801.caption = QStringLiteral("别处");
            form_.selectCatalogue(false);
        }
        return true;
    };
    const ExportResult disturbed = run();
    EXPECT_EQ(disturbed.outcome, Outcome::Finished);
    EXPECT_EQ(readAll(output_), expected);
}

// Another program locks the catalogue in the middle of a run, before the next batch is read
// (here of one title each): the run waits a while, showing it and letting the user stop, and then
// stops with the database's text instead of dropping titles.
TEST_F(ExportRun, LockedCatalogueIsWaitedForThenStopsTheRun) {
    addTitles(3);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(cat_->path().c_str(), &writer), SQLITE_OK);
    for (const bool stopWhileWaiting : {false, true}) {
        SCOPED_TRACE(stopWhileWaiting ? "stopped while waiting" : "waited out");
        writeEarlierFile();
        surface_ = RecordingSurface();
        QStringList shown;
        surface_.onInput = [&](int call) {
            if (call == 1) {
                EXPECT_EQ(sqlite3_exec(writer, "begin exclusive", nullptr, nullptr, nullptr),
                          SQLITE_OK);
            }
            shown << form_.lbNum.caption;
            return !(stopWhileWaiting && call == 5);
        };
        const ExportResult result = runInBatchesOf(1);
        sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
        EXPECT_GT(surface_.inputCalls, 3) << "the waiting is shown";
        EXPECT_TRUE(shown.contains(QStringLiteral("等待数据库…")));
        if (stopWhileWaiting) {
            EXPECT_EQ(result.outcome, Outcome::Interrupted);
        } else {
            EXPECT_EQ(result.outcome, Outcome::DatabaseFailed);
            EXPECT_THAT(result.message.toStdString(), HasSubstr("database is locked"));
        }
        EXPECT_TRUE(result.notWritten.empty());
        expectEarlierFileKept();
    }
    sqlite3_close(writer);
}

// Through ODBC the wait happens inside the driver (here SQLite's, for a catalogue another
// program holds locked; on SQL Server, a server slow to answer): the call waits on a thread of its
// own, so the window goes on, shows the wait and takes the stop. SQLite's driver cannot stop a
// lock wait and gives the call back when its own time is up; the run then ends as stopped, even
// though a cancelled read may look like the end of the rows. The connection serves the next run.
TEST_F(ExportRun, WaitInsideTheOdbcDriverIsShownAndCanBeStopped) {
    addTitles(3);
    QTemporaryDir config;
    const OdbcConfig odbc(config.path(), {});
    db_ = Database::open(
        OdbcConfig::connectionString(QString::fromStdString(cat_->path())) + ";Timeout=1500", {},
        {});
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(cat_->path().c_str(), &writer), SQLITE_OK);
    writeEarlierFile();
    QStringList shown;
    surface_.onInput = [&](int call) {
        if (call == 1) {
            EXPECT_EQ(sqlite3_exec(writer, "begin exclusive", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        shown << form_.lbNum.caption;
        return call != 5;  // the user stops while the driver waits
    };
    ExportResult result = runInBatchesOf(1);
    sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(result.outcome, Outcome::Interrupted) << result.cause.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("等待数据库…")));
    EXPECT_GT(surface_.inputCalls, 5) << "the window did not go on while the call came back";
    EXPECT_TRUE(result.notWritten.empty());
    expectEarlierFileKept();

    surface_ = RecordingSurface();
    result = runInBatchesOf(1);
    EXPECT_EQ(result.outcome, Outcome::Finished) << result.cause.toStdString();
    EXPECT_EQ(result.written, 3);
}

// An order rule that is no number counts as no rule, and the run says so once.
TEST_F(ExportRun, OrderRuleThatIsNoNumberIsNotedOnce) {
    addTitles(3);
    cat_->exec("insert into lib_marc_field_rule values ('200', 'a', 'x'), ('690', 'a', 'y')");
    const ExportResult result = run();
    EXPECT_EQ(result.outcome, Outcome::Finished);
    EXPECT_EQ(result.written, 3);
    ASSERT_EQ(result.notes.size(), 1);
    EXPECT_THAT(surface_.messages.back().details.toStdString(), HasSubstr("mf_order"));
}

// The bar counts 1 to 100 and starts again; the label shows the titles done and the share (the
// time left too once the speed is known), redrawn a few times a second: here, on a run far
// shorter than that, after the first title and the last.
TEST_F(ExportRun, ProgressBarCountsToAHundredAndTheLabelShowsTheShare) {
    for (int code = 1; code <= 150; ++code)
        addTitle(code);
    form_.cbOkBook.ticked = false;  // titles without copies
    std::vector<int> positions;
    std::vector<QString> labels;
    bool runningState = true;
    surface_.onInput = [&](int) {
        positions.push_back(form_.pgBar.position);
        labels.push_back(form_.lbNum.caption);
        runningState = runningState && form_.bbtExport.caption == ExportForm::kStopCaption &&
                       !form_.BitBtn2.enabled && !form_.grpShuKu.enabled && form_.pgBar.shown &&
                       form_.lbNum.shown;
        return true;
    };

    const ExportResult result = run();
    EXPECT_EQ(result.titles, 150);
    ASSERT_EQ(positions.size(), 150u);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(positions[i], i < 100 ? i + 1 : i - 99) << i;
    EXPECT_EQ(labels.front(), QStringLiteral("1 / 150\n0.6%"));
    EXPECT_TRUE(labels.back().startsWith(QStringLiteral("150 / 150\n100.0%")))
        << labels.back().toStdString();
    for (const QString& label : labels)
        EXPECT_TRUE(label.contains(QStringLiteral(" / 150\n"))) << label.toStdString();
    EXPECT_TRUE(runningState);
    expectRestored();
}

}  // namespace
