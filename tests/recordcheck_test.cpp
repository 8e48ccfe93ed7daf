// The record check: the rules on records assembled as the export assembles them, and the check
// of a whole selection on a real SQLite catalogue with one title per kind of finding, built on
// one and on two threads, in one batch and in several.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "form/exportform.h"
#include "marc/assembly.h"
#include "marc/fieldlist.h"
#include "marc/isbn.h"
#include "marc/recordcheck.h"
#include "run/checkreport.h"
#include "run/checkrun.h"
#include "run/selection.h"
#include "support/catalogue.h"
#include "support/checkcatalogue.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Each case is converted alone; the failure message names the input. For "7-111-12341-7" the
// expected 9787111123415 keeps the nine digits after a 978 prefix and takes a fresh EAN check
// digit: weights 1 and 3 over 978711112341 sum to 85, so the check digit is 5.
TEST(Isbn, SoundNumbersAsThirteenDigits) {
    struct Case {
        const char* isbn;
        const char* thirteen;  // nullptr: not sound
    };
    const Case cases[] = {
        {"978-7-02-008693-1", "9787020086931"},
        {"978 7 02 008693 1", "9787020086931"},
        {"9787111123415", "9787111123415"},
        {"7-111-12341-7", "9787111123415"},  // ISBN-10: the same book
        {"7-5063-3240-X", "9787506332408"},
        {"7-5063-3240-x", "9787506332408"},
        {"979-10-90636-07-1", "9791090636071"},
        {"978-7-02-008693-2", nullptr},  // check digit
        {"7-5063-3240-1", nullptr},
        {"977-7-02-008693-1", nullptr},  // neither 978 nor 979
        {"X-5063-3240-7", nullptr},      // X only last
        {"9787020086931X", nullptr},
        {"ISBN 978-7-02-008693-1", nullptr},
        {"978-7-02-008693-1/I", nullptr},
        {"", nullptr},
        {"１２３４５６７８９Ｘ", nullptr},
    };
    // A sound number must come back as exactly the thirteen digits listed, with no separators. Any
    // other number must come back as no value at all, not as an empty string.
    for (const Case& c : cases) {
        const std::optional<std::string> isbn = isbn13(c.isbn);
        if (c.thirteen) {
            EXPECT_EQ(isbn, std::optional<std::string>(c.thirteen)) << c.isbn;
        } else {
            EXPECT_EQ(isbn, std::nullopt) << c.isbn;
        }
    }
}

// A record of the given subfields (tag, code, GBK value; code ' ' for a control field's data),
// assembled as the export assembles it, and what the check finds in it.
struct Line {
    const char* tag;
    char code;
    std::string value;
};

// Consecutive lines with the same tag become one field. Subfields get ascending order numbers from
// 10. The record's parts are filled by DoAllFieldsValue and checked with default options, an empty
// title and no lost characters. latestYear 2026 is the highest year the 210 $d rule accepts here:
// 2026 passes and 2027 is found.
std::vector<Finding> findingsOf(const std::vector<Line>& lines, int latestYear = 2026) {
    FieldList list;
    list.add("000000000, ,nam0 ");
    std::string lastTag;
    int order = 10;
    for (const Line& line : lines) {
        // Only a change of tag opens a new header, so lines of one tag must stay next to each
        // other to form one field.
        if (line.tag != lastTag)
            list.addHeader(line.tag, "000", std::string(line.tag) < "010" ? line.value : "  ");
        lastTag = line.tag;
        // Code ' ' marks a control field, whose data already went into the header, so no subfield
        // is added.
        if (line.code != ' ')
            list.addSubfield(line.tag, "000", std::to_string(order++), std::string(1, line.code),
                             line.value);
    }
    RecordParts parts;
    DoAllFieldsValue(list, parts);
    const ExportOptions options;
    const TitleData title;
    const std::vector<gbk::LostText> losses;
    return RecordChecker().check({options, title, &parts, {}, losses, latestYear}).findings;
}

// A record the check has nothing to say about, with one value replaced.
std::vector<Line> soundRecord() {
    // Each value satisfies its rule, with one field per tag. The 100 $a is 38 characters: the 36
    // positions plus the two trailing blanks the rule allows.
    return {{"001", ' ', "012023000001"},
            {"010", 'a', "978-7-02-008693-1"},
            {"100", 'a', "20230506d        ekmy0chiy0120    ea  "},
            {"101", 'a', "chi"},
            {"200", 'a', "\xCA\xE9"},  // 书
            {"210", 'd', "2020"},
            {"690", 'a', "I247.5"}};
}

// Every line with the tag takes the value. Each tag appears once in soundRecord, so exactly one
// line changes.
std::vector<Line> soundRecordWith(const char* tag, std::string value) {
    std::vector<Line> lines = soundRecord();
    for (Line& line : lines) {
        if (line.tag == std::string(tag))
            line.value = std::move(value);
    }
    return lines;
}

// Removes the whole field, so the check sees the tag as absent rather than empty.
std::vector<Line> soundRecordWithout(const char* tag) {
    std::vector<Line> lines = soundRecord();
    std::erase_if(lines, [tag](const Line& line) { return line.tag == std::string(tag); });
    return lines;
}

TEST(RecordRules, ASoundRecordHasNoFinding) {
    EXPECT_THAT(findingsOf(soundRecord()), IsEmpty());
}

TEST(RecordRules, EachValueAgainstItsRule) {
    struct Case {
        const char* tag;
        const char* value;  // nullptr: the field is left out
        bool found;
    };
    // 20230229 is found because 2023 is no leap year, while 20240229 passes.
    const Case cases[] = {
        // 100 $a: 36 positions (the two blanks the records add are allowed), a real day.
        {"100", "20230506d        ekmy0chiy0120    ea", false},
        {"100", "20230506d        ekmy0chiy0120    e", true},
        {"100", "20230506d        ekmy0chiy0120    ea  x", true},
        {"100", "20230229d        ekmy0chiy0120    ea  ", true},
        {"100", "20240229d        ekmy0chiy0120    ea  ", false},
        {"100", "18991230d        ekmy0chiy0120    ea  ", true},  // the date of no date
        {"100", "2023O506d        ekmy0chiy0120    ea  ", true},
        {"100", nullptr, true},
        // 101 $a: three lower-case letters.
        {"101", "eng", false},
        {"101", "Chi", true},
        {"101", "ch", true},
        {"101", "\xD6\xD0\xCE\xC4", true},  // 中文
        {"101", nullptr, true},
        // 210 $d: a year from 1000 to next year somewhere in it.
        {"210", "2015.03", false},
        {"210", "[2015]", false},
        {"210", "c2015", false},
        {"210", "1998-2001", false},
        {"210", "2026", false},
        {"210", "2027", true},
        {"210", "999", true},
        {"210", "20151", true},
        {"210", "\xB3\xF6\xB0\xE6\xC4\xEA\xB2\xBB\xCF\xEA", true},  // 出版年不详
        {"210", nullptr, true},
        // 200 $a and 690 $a: there, and not only blanks.
        {"200", " ", true},
        {"200", nullptr, true},
        {"690", "  ", true},
        {"690", nullptr, true},
        {"010", nullptr, false},  // no ISBN is no malformed one
    };
    // A null value tests the absence of the field; any other value replaces it in the otherwise
    // sound record.
    for (const Case& c : cases) {
        const std::vector<Finding> findings =
            findingsOf(c.value ? soundRecordWith(c.tag, c.value) : soundRecordWithout(c.tag));
        // Every case expects either exactly one finding or none, so any extra finding from an
        // unrelated rule also fails the case.
        EXPECT_EQ(findings.size(), c.found ? 1u : 0u) << c.tag << " " << (c.value ? c.value : "-");
        // The tag is compared only when there is exactly one finding, so a wrong count cannot
        // index past the end.
        if (c.found && findings.size() == 1) {
            EXPECT_EQ(findings[0].tag, c.tag);
        }
    }
}

// The first $a has a wrong check digit (7 is the right one). Inserting at positions 2 and 3 keeps
// all three 010 lines adjacent, so they form one field: bad $a, good $a, $z.
TEST(RecordRules, EveryBadIsbnOfEveryField) {
    std::vector<Line> lines = soundRecordWith("010", "7-111-12341-0");
    lines.insert(lines.begin() + 2, {"010", 'a', "978-7-02-008693-1"});
    lines.insert(lines.begin() + 3, {"010", 'z', "cancelled"});
    const std::vector<Finding> findings = findingsOf(lines);
    // Only the bad $a is found; the sound $a and the $z text are not reported.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::IsbnMalformed);
    // The finding quotes the number as written, hyphens included, not its thirteen-digit form.
    EXPECT_EQ(findings[0].value, "7-111-12341-0");
}

TEST(FindingKinds, OneRowEachWithFieldSeverityAndProblem) {
    std::vector<FindingKind> kinds;
    // findingKind must return the table's own row, which the address comparison checks, and every
    // row needs a problem text.
    for (const FindingKindInfo& info : findingKinds()) {
        kinds.push_back(info.kind);
        EXPECT_NE(std::string(info.problem), "");
        EXPECT_EQ(&findingKind(info.kind), &info);
    }
    // The table order is fixed; the report's per-kind summary lines follow it.
    EXPECT_THAT(
        kinds, ElementsAre(FindingKind::IsbnMalformed, FindingKind::IsbnShared,
                           FindingKind::TitleMissing, FindingKind::FixedDataMalformed,
                           FindingKind::LanguageCode, FindingKind::PublicationYear,
                           FindingKind::ClassNumberMissing, FindingKind::BarcodeShared,
                           FindingKind::CopyWithoutBarcode, FindingKind::CopyPrice,
                           FindingKind::TooLong, FindingKind::LeftOut, FindingKind::LostCharacter));
    // A shared ISBN is only a hint, while a shared barcode is an error.
    EXPECT_EQ(findingKind(FindingKind::IsbnShared).severity, Severity::Hint);
    EXPECT_EQ(findingKind(FindingKind::BarcodeShared).severity, Severity::Error);
    EXPECT_STREQ(severityName(Severity::Error), "错误");
    EXPECT_STREQ(severityName(Severity::Hint), "提示");
}

// Records what the run would show instead of showing it.
class Surface : public ExportSurface {
  public:
    std::function<bool(int)> onInput;
    int inputCalls = 0;
    QStringList messages;
    QStringList reports;

    // Counts calls; a false answer from onInput asks the run to stop. Without onInput the run
    // always goes on.
    bool processPendingInput() override {
        ++inputCalls;
        return onInput ? onInput(inputCalls) : true;
    }
    void showMessage(const QString& text, MessageIcon, const QString&) override {
        messages << text;
    }
    void showErrorReport(const QString& failure) override { reports << failure; }
};

// Each test gets a fresh catalogue file in its own temporary folder.
class CheckRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        cat_ = std::make_unique<Catalogue>(dir_.filePath(QStringLiteral("lib.db")).toStdString());
    }

    // Kept apart from SetUp so a test can change the catalogue's tables or rows before the
    // database and form are opened on it.
    void open() {
        db_ = Database::open(QStringLiteral("sqlite:") + QString::fromStdString(cat_->path()), {},
                             {});
        form_ = std::make_unique<ExportForm>();
        form_->FormCreate(*db_, QDateTime::currentDateTime(), dir_.path() + "/", 96);
        form_->cbTmPrice.ticked = true;  // the copies' own prices in the records
    }

    // By default one batch of the reader's usual size on two builder threads.
    CheckResult check(std::size_t batch = TitleReader::kBatchSize, int threads = 2) {
        CatalogueReading reading;
        reading.titlesPerBatch = batch;
        reading.builderThreads = threads;
        return checkSelection(*form_, *db_, surface_, reading);
    }

    // Code and kind in result order, the form expectedCheckFindings is given in.
    static std::vector<std::pair<long long, FindingKind>> found(const CheckResult& result) {
        std::vector<std::pair<long long, FindingKind>> found;
        for (const CheckFinding& finding : result.findings)
            found.emplace_back(finding.code, finding.kind);
        return found;
    }

    // Returns the first finding for the title; a title with none fails the test but lets it go on.
    const CheckFinding& findingOf(const CheckResult& result, long long code) {
        for (const CheckFinding& finding : result.findings) {
            if (finding.code == code)
                return finding;
        }
        ADD_FAILURE() << "no finding for " << code;
        return result.findings.front();
    }

    // Declared first so it is destroyed last, after the catalogue, the database and the form that
    // use its file.
    QTemporaryDir dir_;
    std::unique_ptr<Catalogue> cat_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<ExportForm> form_;
    Surface surface_;
};

TEST_F(CheckRun, EveryKindFoundOnceAndNothingElse) {
    addCheckTitles(*cat_);
    open();
    // One batch and batches of four; one builder thread and two: the same findings.
    for (const auto& [batch, threads] : {std::pair{std::size_t(1500), 1}, {1500, 2}, {4, 2}}) {
        const CheckResult result = check(batch, threads);
        EXPECT_EQ(result.outcome, ExportResult::Outcome::Finished);
        // Selected and read counts agree, so no title was dropped between selection and reading.
        EXPECT_EQ(result.selected, 18);
        EXPECT_EQ(result.titles, 18);
        EXPECT_THAT(found(result), ElementsAreArray(expectedCheckFindings()))
            << "batch " << batch << ", threads " << threads;
        EXPECT_TRUE(result.hasErrors());
    }
    // Findings go only into the result; none of the three runs shows a message or an error report.
    EXPECT_THAT(surface_.messages, IsEmpty());
    EXPECT_THAT(surface_.reports, IsEmpty());
    // Nothing but the catalogue in the folder: the check writes nothing.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("lib.db")});
}

// For a shared value the text names the other title using it. Titles 5 and 6 each name the other.
TEST_F(CheckRun, FindingsNameTheTitleTheFieldAndWhatWasFound) {
    addCheckTitles(*cat_);
    open();
    const CheckResult result = check();
    const auto value = [&](long long code) { return findingOf(result, code).value; };
    EXPECT_EQ(findingOf(result, 4).title, QStringLiteral("书名"));
    EXPECT_EQ(findingOf(result, 4).tag, QStringLiteral("010"));
    EXPECT_EQ(value(4), QStringLiteral("978-7-02-008693-2"));
    EXPECT_EQ(value(5), QStringLiteral("9787111123415（也用于书目 6）"));
    EXPECT_EQ(value(6), QStringLiteral("9787111123415（也用于书目 5）"));
    // A missing title gives an empty title, not a placeholder.
    EXPECT_EQ(findingOf(result, 7).title, QString());
    EXPECT_EQ(value(9), QStringLiteral("CHI"));
    EXPECT_EQ(value(10), QStringLiteral("出版年不详"));
    EXPECT_EQ(value(12), QStringLiteral("A1012（也用于书目 13）"));
    EXPECT_EQ(value(14), QStringLiteral("书库 1，登记日期 20230507"));
    EXPECT_EQ(value(15), QStringLiteral("条码 C0015：-5.00"));
    EXPECT_THAT(value(16).toStdString(), ::testing::StartsWith("记录超出ISO 2709的长度限制"));
    EXPECT_THAT(value(17).toStdString(), ::testing::HasSubstr("abc"));
    // The character GBK does not have is named with the field that holds it.
    EXPECT_EQ(findingOf(result, 18).tag, QStringLiteral("210"));
    // The converted text has "?" where the character was, and the original character follows in
    // parentheses.
    EXPECT_EQ(value(18), QStringLiteral("?山出版社（原字符：䶮）"));
    EXPECT_EQ(findingOf(result, 18).title, QStringLiteral("书名"));
}

// The check reads what the export reads and adds one statement for the barcodes.
TEST_F(CheckRun, SendsTheExportsStatementsAndOneForTheBarcodes) {
    addCheckTitles(*cat_);
    open();
    const long before = db_->statementsExecuted();
    check(4);
    const long checkStatements = db_->statementsExecuted() - before;

    // The export needs an output file, placed in the temporary folder.
    form_->edFileName.caption = dir_.filePath(QStringLiteral("out.iso"));
    CatalogueReading reading;
    reading.titlesPerBatch = 4;
    const long exportStart = db_->statementsExecuted();
    // The same batch size of four as check(4), so both runs read the titles in the same batches.
    bbtExportClick(*form_, *db_, surface_, reading);
    EXPECT_EQ(checkStatements, db_->statementsExecuted() - exportStart + 1);
}

TEST_F(CheckRun, ACharacterLostInSeveralFieldsAndInStoredMarc) {
    addCheckTitles(*cat_);
    // Only title 1 is left, without stored MARC, and its author statement gets a character GBK
    // lacks.
    cat_->exec(
        "delete from lib_marc_data; delete from lib_bianma where bm_code <> 1;"
        "update lib_bianma set bm_author = '刘䶮著' where bm_code = 1");
    // Stored MARC for title 1: a 606 field whose $a holds a character GBK lacks.
    cat_->execBound("insert into lib_marc_data values (1, ?1)",
                    {std::string("606 0 \x1F") + "606a宋𠀀史\x1F"});
    open();
    const CheckResult result = check();
    QStringList named;
    for (const CheckFinding& finding : result.findings) {
        // Only lost characters are expected, one per field that holds one.
        EXPECT_EQ(finding.kind, FindingKind::LostCharacter);
        named << finding.tag + QLatin1Char(' ') + finding.value;
    }
    // The statement is in 200 $f and its name in 701 $a; the stored text's field is 606.
    EXPECT_THAT(named, ElementsAre(QStringLiteral("200 刘?著（原字符：䶮）"),
                                   QStringLiteral("606 宋?史（原字符：𠀀）"),
                                   QStringLiteral("701 刘?（原字符：䶮）")));
}

TEST_F(CheckRun, BarcodesOfTheCopiesTheRecordsList) {
    addCheckTitles(*cat_);
    // A withdrawn copy of title 1 with title 2's barcode, and a copy of title 3 that holds its
    // own barcode again with a trailing blank.
    cat_->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
        " (1, 'A1002', '1', '5', '2023-05-07 09:00:00'),"
        " (3, 'A1003 ', '1', '0', '2023-05-07 09:00:00')");
    open();
    // Collects only shared-barcode findings as "code value".
    const auto barcodeFindings = [](const CheckResult& result) {
        QStringList found;
        for (const CheckFinding& finding : result.findings) {
            if (finding.kind == FindingKind::BarcodeShared)
                found << QString::number(finding.code) + QLatin1Char(' ') + finding.value;
        }
        return found;
    };
    // Only normal copies, as the window's default: the withdrawn one is not in the records.
    EXPECT_THAT(barcodeFindings(check()),
                ElementsAre(QStringLiteral("3 A1003（本书目有2册用此条码）"),
                            QStringLiteral("12 A1012（也用于书目 13）"),
                            QStringLiteral("13 A1012（也用于书目 12）")));
    // With every copy included, the withdrawn copy's A1002 now clashes with title 2.
    form_->cbOkBook.ticked = false;
    EXPECT_THAT(barcodeFindings(check()),
                ElementsAre(QStringLiteral("1 A1002（也用于书目 2）"),
                            QStringLiteral("2 A1002（也用于书目 1）"),
                            QStringLiteral("3 A1003（本书目有2册用此条码）"),
                            QStringLiteral("12 A1012（也用于书目 13）"),
                            QStringLiteral("13 A1012（也用于书目 12）")));
}

TEST_F(CheckRun, ATitleKeyThatIsNoIntegerIsLeftOutFirst) {
    std::string schema = catalogueSchema({});
    // Keeps only the schema's first line, the statement that declares bm_code.
    schema = schema.substr(0, schema.find('\n'));
    // 27 is the length of "bm_code INTEGER PRIMARY KEY", so exactly that column definition is
    // replaced by a text column.
    schema.replace(schema.find("bm_code INTEGER PRIMARY KEY"), 27, "bm_code VARCHAR(20)");
    cat_->exec("drop table lib_bianma; " + schema);
    addCheckTitles(*cat_);
    // A key that cannot be read as an integer.
    cat_->exec("insert into lib_bianma (bm_code, bm_name) values ('12x', '编码不是整数')");
    open();
    form_->cbOkBook.ticked = false;  // every title, with copies or without
    const CheckResult result = check();
    ASSERT_EQ(result.outcome, ExportResult::Outcome::Finished);
    // The 18 check titles plus the one with the text key.
    EXPECT_EQ(result.titles, 19);
    ASSERT_FALSE(result.findings.empty());
    // The unreadable title is reported first, under its key as text, since it has no numeric code.
    EXPECT_EQ(result.findings[0].key, QStringLiteral("12x"));
    EXPECT_EQ(result.findings[0].kind, FindingKind::LeftOut);
    EXPECT_EQ(result.findings[0].value, kUnreadableKeyReason);
    // The report line's first tab-separated column shows that text key.
    EXPECT_EQ(findingLine(result.findings[0]).section(QLatin1Char('\t'), 0, 0),
              QStringLiteral("12x"));
    std::vector<std::pair<long long, FindingKind>> rest = found(result);
    // After the left-out title, the findings are the usual ones.
    rest.erase(rest.begin());
    EXPECT_THAT(rest, ElementsAreArray(expectedCheckFindings()));
}

TEST_F(CheckRun, StoppedByTheUser) {
    addCheckTitles(*cat_);
    open();
    // The third call answers false, so the run stops before all five batches of four are read.
    surface_.onInput = [](int call) { return call < 3; };
    const CheckResult result = check(4);
    EXPECT_EQ(result.outcome, ExportResult::Outcome::Interrupted);
    // A stopped check keeps no findings, even those of batches already read.
    EXPECT_THAT(result.findings, IsEmpty());
    EXPECT_THAT(surface_.messages, ElementsAre(kCheckStoppedMessage));
    // After stopping, the form is idle again and its button is back in MARC mode.
    EXPECT_FALSE(form_->running());
    EXPECT_EQ(form_->bbtExport.caption, ExportForm::kMarcMode);
}

TEST_F(CheckRun, OptionsCheckedAndSpreadsheetModeRefused) {
    addCheckTitles(*cat_);
    open();
    // The check runs only in MARC mode and refuses without reading anything.
    form_->bbtExport.caption = ExportForm::kSheetMode;
    EXPECT_EQ(check().outcome, ExportResult::Outcome::CheckFailed);
    form_->bbtExport.caption = ExportForm::kMarcMode;
    form_->cbShuKuAll.ticked = false;
    // The click handler applies the untick, leaving no stock room chosen.
    form_->cbShuKuAllClick();
    EXPECT_EQ(check().outcome, ExportResult::Outcome::CheckFailed);
    // One message per refusal, in the order the checks failed.
    EXPECT_THAT(surface_.messages,
                ElementsAre(kCheckNeedsMarcMessage, QStringLiteral("至少要选择一个书库！")));
}

TEST_F(CheckRun, ADatabaseFailureStopsTheCheck) {
    addCheckTitles(*cat_);
    open();
    // Dropped after the form is opened, so the failure comes from a statement the check sends.
    cat_->exec("drop table lib_tiaoma");
    const CheckResult result = check();
    EXPECT_EQ(result.outcome, ExportResult::Outcome::DatabaseFailed);
    EXPECT_THAT(result.findings, IsEmpty());
    // Exactly one error report, naming the table whose statement failed.
    ASSERT_EQ(surface_.reports.size(), 1);
    EXPECT_THAT(surface_.reports[0].toStdString(), ::testing::HasSubstr("lib_tiaoma"));
    EXPECT_FALSE(form_->running());
}

}  // namespace

namespace {

// Only conversions made while the recorder exists are noted. A question mark already in the text
// is no loss, so three of the five conversions are recorded.
TEST(LossRecorder, NotesTheTextsThatLostCharactersWhileItListens) {
    gbk::fromUtf8("不听时䶮");
    const gbk::LossRecorder recorder;
    gbk::fromUtf8("书名?");  // a question mark of its own
    gbk::fromUtf8("a䶮b𠀀c");
    // A byte that is no UTF-8 also becomes "?" and is noted as a loss.
    gbk::fromUtf8("x\xFFy");  // no UTF-8: the byte became "?"
    gbk::fromUnicode(QStringLiteral("中䶮"));
    ASSERT_EQ(recorder.losses().size(), 3u);
    const gbk::LostText& first = recorder.losses()[0];
    EXPECT_EQ(first.converted, "a?b?c");
    ASSERT_EQ(first.lost.size(), 2u);
    // Positions count bytes of the converted text: in "a?b?c" the marks sit at 1 and 3. In
    // "\xD6\xD0?" the two bytes of 中 put the mark at 2.
    EXPECT_EQ(first.lost[0].position, 1u);
    EXPECT_EQ(first.lost[0].character, QStringLiteral("䶮"));
    EXPECT_EQ(first.lost[1].position, 3u);
    EXPECT_EQ(first.lost[1].character, QStringLiteral("𠀀"));
    EXPECT_EQ(recorder.losses()[1].converted, "x?y");
    EXPECT_EQ(recorder.losses()[1].lost.at(0).position, 1u);
    EXPECT_EQ(recorder.losses()[2].converted, "\xD6\xD0?");
    EXPECT_EQ(recorder.losses()[2].lost.at(0).position, 2u);
}

}  // namespace

namespace {

TEST(CheckReport, LinesAndCsvCells) {
    CheckResult result;
    result.titles = 3;
    // Each finding lists code, key, title, kind, field and value; title 1 has LeftOut, which has
    // no field.
    result.findings = {
        {1,
         {},
         QStringLiteral("a,b"),
         FindingKind::LeftOut,
         QStringLiteral("-"),
         QStringLiteral("x\ty\nz")},
        {2,
         {},
         QStringLiteral("=HYPERLINK(\"x\")"),
         FindingKind::CopyPrice,
         QStringLiteral("905"),
         QStringLiteral("-5.00")},
        {3,
         {},
         QStringLiteral("@名"),
         FindingKind::LanguageCode,
         QStringLiteral("101"),
         QStringLiteral("-x")},
    };
    // A tab or a line break in a value would break the line apart.
    EXPECT_EQ(findingLine(result.findings[0]),
              QStringLiteral("1\t-\t错误\t记录无法生成，导出时会略过\tx y z"));
    // The CSV begins with a UTF-8 byte order mark and ends each row with CRLF. Cells holding a
    // comma, tab, line break or quote are quoted, with inner quotes doubled. Cells starting with
    // "=", "@" or "-x" get a leading apostrophe, while "-5.00" and a lone "-" do not.
    EXPECT_EQ(csvReport(result),
              "\xEF\xBB\xBF代码,题名,字段,严重程度,问题,内容\r\n"
              "1,\"a,b\",-,错误,记录无法生成，导出时会略过,\"x\ty\nz\"\r\n"
              "2,\"'=HYPERLINK(\"\"x\"\")\",905,提示,复本价格不是数字或为负数,-5.00\r\n"
              "3,'@名,101,错误,语种（101 $a）不是三个小写字母的代码,'-x\r\n");
    // The first line counts the titles and the findings by severity: LeftOut and LanguageCode are
    // errors, CopyPrice a hint. One line per kind found follows, in table order rather than
    // finding order. A kind without a field shows only its severity.
    EXPECT_EQ(countLines(result),
              QStringList({QStringLiteral("检查了3种图书：错误2条，提示1条"),
                           QStringLiteral("语种（101 $a）不是三个小写字母的代码（101，错误）：1"),
                           QStringLiteral("复本价格不是数字或为负数（905，提示）：1"),
                           QStringLiteral("记录无法生成，导出时会略过（错误）：1")}));
}

}  // namespace
