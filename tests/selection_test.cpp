// The checks before a run and the statement that selects the title codes: the exact statement
// lines for the window's option combinations, the check messages, and the statements run on a
// real SQLite catalogue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "run/exportrun.h"
#include "run/selection.h"
#include "support/catalogue.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Lines = std::vector<std::string>;

// Stores 1, 2 and 3 as creation fills them, none ticked.
void addStores(ExportForm& form) {
    // Store entries are appended in this order onto an empty list, so indexes 0, 1 and 2 passed to
    // tickStores address these three; each starts unticked.
    for (const char* text : {"1.总库", "2.借阅库", "3.阅览库"})
        form.lstShuKu.items.push_back({QString::fromUtf8(text), false});
}

// Unticks the all-stores box and runs its handler before ticking, so only the listed entries
// count. An empty list leaves no store ticked, which the NoStoreTicked and NoStoreToTick checks
// rely on. Each index must lie inside the items list.
void tickStores(ExportForm& form, std::initializer_list<int> indexes) {
    form.cbShuKuAll.ticked = false;
    form.cbShuKuAllClick();
    for (int index : indexes)
        form.lstShuKu.items[index].ticked = true;
}

// Unticking ckAll makes the range count. The 9:30 time never reaches the statement, which carries
// dates only: an end of 2024-06-30 becomes the bound < '2024-07-01'.
void dateRange(ExportForm& form, QDate from, QDate to) {
    form.ckAll.ticked = false;
    form.dtBegin.value = QDateTime(from, QTime(9, 30));
    form.dtEnd.value = QDateTime(to, QTime(9, 30));
    form.cbBianMaClick();
}

// The bounds are set exactly as given, blanks included; checkOptions later trims them back into
// the boxes.
void barcodes(ExportForm& form, const char* from, const char* to) {
    form.cbBarAll.ticked = false;
    form.cbBarAllClick();
    form.edBarBegin.caption = QString::fromUtf8(from);
    form.edBarEnd.caption = QString::fromUtf8(to);
}

// Every letter from A to Z is set, so the string gives exactly the ticked set, and an empty string
// leaves no category ticked.
void onlyLetters(ExportForm& form, const std::string& letters) {
    form.cbBookAll.ticked = false;
    form.cbBookAllClick();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        form.category(letter).ticked = letters.find(letter) != std::string::npos;
}

// The index set on cbOnlyLen is the length the statement uses: 12 yields
// len(RTRIM(tm_barcode))=12. The group is switched and ticked first so that the length counts.
void barcodeLengthGroup(ExportForm& form, int length) {
    form.toggleBarcodeLengthGroup(96);
    form.cbLen.ticked = true;
    form.cbLenClick();
    form.cbOnlyLen.selectedIndex = length;
}

// The options of the second worked example: copy dates, stores 1 and 3, a barcode range of
// equal length, letters A and B, non-empty ISBN only.
void example2(ExportForm& form) {
    addStores(form);
    tickStores(form, {0, 2});
    // A copy-date range: the bounds go on tm_initdate inside the lib_tiaoma subquery unless
    // selectDateBasis(false) moves them.
    dateRange(form, QDate(2024, 1, 1), QDate(2024, 6, 30));
    // Both bounds have 7 characters, which gives the len(RTRIM(tm_barcode))=7 part of
    // kExample2CopyCondition.
    barcodes(form, "0001000", "0001999");
    onlyLetters(form, "AB");
    // Ticking cbISBN adds the bm_bookid<>'' line.
    form.cbISBN.ticked = true;
}

// checkOptions runs before the snapshot because it trims the barcode bounds in place and builds
// the store list. A failing message fails the test, but a statement is still returned.
Lines statementFor(ExportForm& form) {
    const QString message = checkOptions(form);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    return selectionStatement(form.snapshot());
}

// Starts with a space so that it fits both prefixes: after "  and " in the copy-dates case and
// after "  where " in the catalogue-dates case, where it gives the same double space as "  where
// tm_mark<'4'".
const std::string kExample2CopyCondition =
    " tm_place in(1,3) and tm_mark<'4' and tm_barcode>='0001000' and tm_barcode<='0001999' and "
    "len(RTRIM(tm_barcode))=7";

// The name becomes the generated test name, so it has to be unique and made of letters only. Setup
// runs on a fresh form, and expected lists the statement lines in order.
struct StatementCase {
    const char* name;
    std::function<void(ExportForm&)> setup;
    Lines expected;
};

class SelectionStatement : public ::testing::TestWithParam<StatementCase> {};

// Each case starts from a default form with no store entries, so no tm_place condition appears
// unless the setup adds stores.
TEST_P(SelectionStatement, IsBuiltLineByLine) {
    ExportForm form;
    GetParam().setup(form);
    EXPECT_THAT(statementFor(form), ElementsAreArray(GetParam().expected));
}

// In the defaults the copy subquery holds only tm_mark<'4'; later cases drop it by unticking
// cbOkBook or cbTiaoma.
INSTANTIATE_TEST_SUITE_P(
    Options, SelectionStatement,
    ::testing::Values(
        StatementCase{
            "WindowDefaults",
            [](ExportForm&) {},
            {"select bm_code from lib_bianma", "where bm_code>=0",
             "  and bm_code in (select tm_code from lib_tiaoma ", "  where  tm_mark<'4'", ") "}},
        StatementCase{
            "CopyDatesStoresBarcodesLettersIsbn",
            example2,
            {"select bm_code from lib_bianma", "where bm_code>=0",
             "  and bm_code in (select tm_code from lib_tiaoma ",
             "                  where tm_initdate>='2024-01-01' ",
             "                    and tm_initdate<'2024-07-01' ", "  and " + kExample2CopyCondition,
             ") ", "  and ((bm_bookno like 'A%') or (bm_bookno like 'B%'))",
             "  and bm_bookid<>''"}},
        StatementCase{
            "CatalogueDatesThenCopyBlock",
            [](ExportForm& form) {
                // Same options as example2, with the dates moved to bm_date lines ahead of the
                // subquery.
                example2(form);
                // The copy condition then follows "  where " alone, with no tm_initdate lines.
                form.selectDateBasis(false);
            },
            {"select bm_code from lib_bianma", "where bm_code>=0", "  and bm_date>='2024-01-01' ",
             "  and bm_date<'2024-07-01'", "  and bm_code in (select tm_code from lib_tiaoma ",
             "  where " + kExample2CopyCondition, ") ",
             "  and ((bm_bookno like 'A%') or (bm_bookno like 'B%'))", "  and bm_bookid<>''"}},
        // Without holdings the date basis is hidden, so the catalogue date applies, and
        // "仅正常图书" is hidden with it.
        StatementCase{"NoHoldingsUsesCatalogueDate",
                      [](ExportForm& form) {
                          // Without cbTiaoma the whole lib_tiaoma subquery goes, the tm_mark
                          // condition with it.
                          form.cbTiaoma.ticked = false;
                          // A one-day range in a leap year: 2024-02-28 ends at < '2024-02-29'.
                          dateRange(form, QDate(2024, 2, 28), QDate(2024, 2, 28));
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_date>='2024-02-28' ", "  and bm_date<'2024-02-29'"}},
        StatementCase{"CopyDatesWithoutCopyCondition",
                      [](ExportForm& form) {
                          // Without the normal-copy condition the subquery keeps only its date
                          // lines.
                          form.cbOkBook.ticked = false;
                          // The day after the end crosses the year: 2023-12-31 ends at <
                          // '2024-01-01'.
                          dateRange(form, QDate(2023, 12, 31), QDate(2023, 12, 31));
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_code in (select tm_code from lib_tiaoma ",
                       "                  where tm_initdate>='2023-12-31' ",
                       "                    and tm_initdate<'2024-01-01' ", ") "}},
        // The calendar's last day has no day after it: the range ends at the last moment a
        // datetime holds, in both date forms and in the holdings' copy condition alike.
        StatementCase{"LastDayOfTheCalendarOnCopies",
                      [](ExportForm& form) {
                          form.cbOkBook.ticked = false;
                          // The end is the calendar's last day, so the bound becomes <=
                          // '9999-12-31 23:59:59.997' rather than a next-day bound.
                          dateRange(form, QDate(2024, 1, 1), QDate(9999, 12, 31));
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_code in (select tm_code from lib_tiaoma ",
                       "                  where tm_initdate>='2024-01-01' ",
                       "                    and tm_initdate<='9999-12-31 23:59:59.997' ", ") "}},
        StatementCase{"LastDayOfTheCalendarOnTheCatalogue",
                      [](ExportForm& form) {
                          form.cbTiaoma.ticked = false;
                          // Start and end are both the last day: the start keeps its >= form and
                          // only the end switches.
                          dateRange(form, QDate(9999, 12, 31), QDate(9999, 12, 31));
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_date>='9999-12-31' ", "  and bm_date<='9999-12-31 23:59:59.997'"}},
        StatementCase{"DayBeforeTheLastDay",
                      [](ExportForm& form) {
                          form.cbTiaoma.ticked = false;
                          // One day earlier the usual next-day bound is still used: <
                          // '9999-12-31'.
                          dateRange(form, QDate(9999, 12, 30), QDate(9999, 12, 30));
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_date>='9999-12-30' ", "  and bm_date<'9999-12-31'"}},
        // The shared catalogue hides stores, barcodes and "仅正常图书": none of their
        // conditions enter, even when they are set.
        StatementCase{"SharedCatalogueIgnoresHiddenCopyOptions",
                      [](ExportForm& form) {
                          // A ticked store and empty bounds would otherwise add a store condition
                          // or fail the checks. After selectCatalogue(false) they do neither, and
                          // the statement reads lib_freebm.
                          addStores(form);
                          tickStores(form, {1});
                          barcodes(form, "", "");
                          form.selectCatalogue(false);
                          dateRange(form, QDate(2024, 1, 1), QDate(2024, 1, 31));
                      },
                      {"select bm_code from lib_freebm", "where bm_code>=0",
                       "  and bm_date>='2024-01-01' ", "  and bm_date<'2024-02-01'"}},
        StatementCase{"BarcodeLengthOnly",
                      [](ExportForm& form) {
                          form.cbOkBook.ticked = false;
                          // cbBarAll stays ticked, so only the length enters the subquery, with no
                          // barcode range.
                          barcodeLengthGroup(form, 12);
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_code in (select tm_code from lib_tiaoma ",
                       "  where  len(RTRIM(tm_barcode))=12", ") "}},
        // The length group only counts while shown, ticked, with holdings and a length.
        StatementCase{"BarcodeLengthNeedsHoldings",
                      [](ExportForm& form) {
                          // The group is set first, then holdings are unticked and cbBianMaClick
                          // runs, leaving no subquery at all.
                          barcodeLengthGroup(form, 8);
                          form.cbTiaoma.ticked = false;
                          form.cbBianMaClick();
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0"}},
        StatementCase{"QuotesInBarcodeBoundsAreDoubled",
                      [](ExportForm& form) {
                          form.cbOkBook.ticked = false;
                          // Each single quote in a bound is written twice inside the SQL literal.
                          barcodes(form, "A'1", "A'9");
                          // Unticking cbBarLen removes the len() condition, leaving only the
                          // range.
                          form.cbBarLen.ticked = false;
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_code in (select tm_code from lib_tiaoma ",
                       "  where  tm_barcode>='A''1' and tm_barcode<='A''9'", ") "}},
        // The length condition counts the characters of the trimmed bound, as the server's len()
        // counts the stored barcode's: a Chinese character is one.
        StatementCase{"EqualLengthCountsCharacters",
                      [](ExportForm& form) {
                          form.cbOkBook.ticked = false;
                          // The leading and trailing spaces are trimmed, leaving 3 characters, so
                          // len()=3. The bounds enter the statement as GBK bytes.
                          barcodes(form, " 书01 ", "书99");
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and bm_code in (select tm_code from lib_tiaoma ",
                       "  where  tm_barcode>='" + gbk::fromUnicode(QStringLiteral("书01")) +
                           "' and tm_barcode<='" + gbk::fromUnicode(QStringLiteral("书99")) +
                           "' and len(RTRIM(tm_barcode))=3",
                       ") "}},
        // All 22 shown letters ticked is not "all categories": L, M, W, Y and the rest are
        // left out.
        StatementCase{"AllShownLettersAreNotAllCategories",
                      [](ExportForm& form) {
                          // Running the handler after unticking leaves the 22 shown letters
                          // ticked, which gives the 22 like-terms below.
                          form.cbBookAll.ticked = false;
                          form.cbBookAllClick();
                          // Unticking cbOkBook leaves no copy subquery, so only the letter line
                          // follows.
                          form.cbOkBook.ticked = false;
                      },
                      {"select bm_code from lib_bianma", "where bm_code>=0",
                       "  and ((bm_bookno like 'A%') or (bm_bookno like 'B%') or "
                       "(bm_bookno like 'C%') or (bm_bookno like 'D%') or (bm_bookno like 'E%') "
                       "or (bm_bookno like 'F%') or (bm_bookno like 'G%') or (bm_bookno like "
                       "'H%') or (bm_bookno like 'I%') or (bm_bookno like 'J%') or (bm_bookno "
                       "like 'K%') or (bm_bookno like 'N%') or (bm_bookno like 'O%') or "
                       "(bm_bookno like 'P%') or (bm_bookno like 'Q%') or (bm_bookno like 'R%') "
                       "or (bm_bookno like 'S%') or (bm_bookno like 'T%') or (bm_bookno like "
                       "'U%') or (bm_bookno like 'V%') or (bm_bookno like 'X%') or (bm_bookno "
                       "like 'Z%'))"}}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

// The message is compared with checkOptions' text as a UTF-8 std::string.
struct CheckCase {
    const char* name;
    std::function<void(ExportForm&)> setup;
    const char* message;  // empty: the options pass
};

class OptionChecks : public ::testing::TestWithParam<CheckCase> {};

// Each case has the three stores added, none ticked in the list. Defaults still pass, while
// tickStores with no indexes fails, so only that helper's unticking of the all-stores box brings
// the store check into play.
TEST_P(OptionChecks, GiveTheirMessage) {
    ExportForm form;
    addStores(form);
    GetParam().setup(form);
    EXPECT_EQ(checkOptions(form).toStdString(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionChecks,
    ::testing::Values(
        CheckCase{"Defaults", [](ExportForm&) {}, ""},
        CheckCase{"BlankBoundIsMissing", [](ExportForm& f) { barcodes(f, " \t", "0009"); },
                  "请输入起始条码！"},
        CheckCase{"MissingEndBound", [](ExportForm& f) { barcodes(f, "0001", ""); },
                  "请输入起始条码！"},
        CheckCase{"BoundsOfDifferentLength", [](ExportForm& f) { barcodes(f, "001", "0002"); },
                  "起始条码长度要一样！"},
        CheckCase{"ChineseCharacterCountsTwo", [](ExportForm& f) { barcodes(f, "书", "1"); },
                  "起始条码长度要一样！"},
        // Compared byte by byte, as the statement compares barcodes.
        CheckCase{"ReversedBounds", [](ExportForm& f) { barcodes(f, "1000005", "1000000"); },
                  "起始条码不能大于结束条码！"},
        CheckCase{"ReversedBoundsOfAnyLength",
                  [](ExportForm& f) {
                      // 'B' sorts after 'A', so the bounds are reversed whatever their lengths.
                      barcodes(f, "B", "A99");
                      // The lengths 1 and 3 differ, but with equal length off only the order check
                      // remains.
                      f.cbBarLen.ticked = false;
                  },
                  "起始条码不能大于结束条码！"},
        CheckCase{"EqualBoundsSelectThatBarcode",
                  [](ExportForm& f) { barcodes(f, "1000005", "1000005"); }, ""},
        CheckCase{"AnyLengthAllowedWithoutEqualLength",
                  [](ExportForm& f) {
                      // "1" sorts before "2000" byte by byte, and the differing lengths pass
                      // because cbBarLen is off.
                      barcodes(f, "1", "2000");
                      f.cbBarLen.ticked = false;
                  },
                  ""},
        CheckCase{"BoundsIgnoredInSharedCatalogue",
                  [](ExportForm& f) {
                      // Empty bounds fail in the window's catalogue but pass once the shared
                      // catalogue is selected.
                      barcodes(f, "", "");
                      f.selectCatalogue(false);
                  },
                  ""},
        CheckCase{"NoStoreTicked", [](ExportForm& f) { tickStores(f, {}); },
                  "至少要选择一个书库！"},
        CheckCase{"NoStoreToTick",
                  [](ExportForm& f) {
                      // With no store entries, tickStores ticks nothing and the same store message
                      // comes back.
                      f.lstShuKu.items.clear();
                      tickStores(f, {});
                  },
                  "至少要选择一个书库！"},
        CheckCase{"NoCategoryTicked", [](ExportForm& f) { onlyLetters(f, ""); },
                  "必须选中图书种类"},
        CheckCase{"BeginDateAfterEndDate",
                  [](ExportForm& f) { dateRange(f, QDate(2024, 3, 2), QDate(2024, 3, 1)); },
                  "起始日期不能晚于结束日期！"},
        CheckCase{"EqualDatesSelectThatDay",
                  [](ExportForm& f) { dateRange(f, QDate(2024, 3, 2), QDate(2024, 3, 2)); }, ""},
        CheckCase{"DatesIgnoredWithAllDates",
                  [](ExportForm& f) {
                      // The reversed dates are set first; ticking ckAll afterwards makes the date
                      // check skip them.
                      dateRange(f, QDate(2024, 3, 2), QDate(2024, 3, 1));
                      f.ckAll.ticked = true;
                  },
                  ""},
        // The barcode check comes first.
        CheckCase{"FirstFailingCheckWins",
                  [](ExportForm& f) {
                      // Bounds, stores and categories all fail here, and only the barcode message
                      // is returned.
                      barcodes(f, "", "");
                      tickStores(f, {});
                      onlyLetters(f, "");
                  },
                  "请输入起始条码！"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(OptionChecks, TrimBoundsIntoTheBoxesAndBuildTheStoreList) {
    ExportForm form;
    addStores(form);
    tickStores(form, {0, 2});
    // Spaces, tabs and CR LF around the bounds are all trimmed.
    barcodes(form, "  0001\r\n", "\t0002 ");
    EXPECT_TRUE(checkOptions(form).isEmpty());
    EXPECT_EQ(form.edBarBegin.caption, QStringLiteral("0001"));
    EXPECT_EQ(form.edBarEnd.caption, QStringLiteral("0002"));
    // List indexes 0 and 2 give store ids 1 and 3.
    EXPECT_THAT(form.snapshot().selectionCopies.storeIds, ElementsAre(1, 3));

    // All stores again: no store condition.
    form.cbShuKuAll.ticked = true;
    // checkOptions runs again so that the snapshot's store list is rebuilt with all stores ticked.
    EXPECT_TRUE(checkOptions(form).isEmpty());
    EXPECT_TRUE(form.snapshot().selectionCopies.storeIds.empty());
}

// The statements run on the embedded engine as they would on the server.
class SelectionOnCatalogue : public ::testing::Test {
  protected:
    // Rows are chosen to fall on the edges of the options. Title 2 has an empty ISBN and a barcode
    // with a trailing space. Title 3 is dated 2024-07-01. Title 4 is from 2023, and its copy sits
    // in store 2. Title 5's copy has mark '5' and an 8-character barcode. The database is opened
    // on the same file after the inserts.
    void SetUp() override {
        ensureCoreApplication();
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("catalogue.db")).toStdString();
        cat_ = std::make_unique<Catalogue>(path_);
        cat_->exec(
            "insert into lib_bianma (bm_code, bm_bookid, bm_bookno, bm_date) values"
            " (1, '7-111', 'A12', '2024-01-01 00:00:00'),"
            " (2, '', 'B7', '2024-06-30 23:59:00'),"
            " (3, '7-333', 'L1', '2024-07-01 00:00:00'),"
            " (4, '7-444', 'C3', '2023-05-05 00:00:00'),"
            " (5, '7-555', 'A9', '2024-03-03 00:00:00');"
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
            " (1, '0001000', '1', '0', '2024-01-01 08:00:00'),"
            " (2, '0001998 ', '3', '1', '2024-06-30 18:00:00'),"
            " (3, '0001500', '1', '0', '2024-07-01 00:00:00'),"
            " (4, '0001200', '2', '0', '2024-02-01 00:00:00'),"
            " (5, '00015000', '1', '5', '2024-03-03 00:00:00');");
        db_ = Database::open(QStringLiteral("sqlite:") + QString::fromStdString(path_), {}, {});
    }

    // The statement fixes no order, so the codes are sorted before comparison; statementFor also
    // checks the options.
    std::vector<long long> select(ExportForm& form) {
        std::vector<long long> codes = selectTitleCodes(*db_, statementFor(form)).codes;
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    // Declared first, so it is destroyed after cat_ and db_, which use the file inside it.
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<Catalogue> cat_;
    std::unique_ptr<Database> db_;
};

TEST_F(SelectionOnCatalogue, DefaultsNeedANormalCopy) {
    ExportForm form;
    // Title 5 is left out because its only copy has mark '5', which fails tm_mark<'4'; title 2's
    // mark '1' passes.
    EXPECT_THAT(select(form), ElementsAre(1, 2, 3, 4));
}

TEST_F(SelectionOnCatalogue, CopyDatesTakeInTheWholeLastDay) {
    ExportForm form;
    form.cbOkBook.ticked = false;
    dateRange(form, QDate(2024, 1, 1), QDate(2024, 6, 30));
    // Copies of titles 2 (06-30 18:00) and 1 are in, and title 3's copy at 07-01 00:00 is out, so
    // the whole last day counts.
    EXPECT_THAT(select(form), ElementsAre(1, 2, 4, 5));
    form.selectDateBasis(false);
    // On bm_date, title 4 (2023) drops out and title 2 at 06-30 23:59 stays.
    EXPECT_THAT(select(form), ElementsAre(1, 2, 5));
}

// A range to the calendar's last day takes in every later date, that day's hours too.
TEST_F(SelectionOnCatalogue, RangeToTheLastDayOfTheCalendarTakesInEveryLaterDate) {
    cat_->exec(
        "insert into lib_bianma (bm_code, bm_bookno, bm_date) values"
        " (6, 'A1', '9999-12-31 23:59:59');"
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
        " (6, '0001600', '1', '0', '9999-12-31 12:00:00');");
    ExportForm form;
    form.cbOkBook.ticked = false;
    dateRange(form, QDate(2024, 1, 1), QDate(9999, 12, 31));
    // Title 6's copy at 12:00 on the last day is still <= 23:59:59.997, so every title is in.
    EXPECT_THAT(select(form), ElementsAre(1, 2, 3, 4, 5, 6));
    form.selectDateBasis(false);
    // By catalogue date only title 4 (2023) drops; title 6's 23:59:59 is within the bound.
    EXPECT_THAT(select(form), ElementsAre(1, 2, 3, 5, 6));
}

TEST_F(SelectionOnCatalogue, SecondExampleOptions) {
    ExportForm form;
    example2(form);
    onlyLetters(form, "ABL");
    // Title 2 has an empty ISBN; 3 is registered after the range; 4 is in store 2.
    EXPECT_THAT(select(form), ElementsAre(1));
    form.cbISBN.ticked = false;
    // Title 2's stored barcode '0001998 ' keeps length 7 because RTRIM removes its trailing space.
    EXPECT_THAT(select(form), ElementsAre(1, 2));
}

TEST_F(SelectionOnCatalogue, QuotedBoundSelectsWhatItSays) {
    cat_->exec(
        "insert into lib_bianma (bm_code, bm_bookno) values (6, 'A1');"
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark) values"
        " (6, 'X''05', '1', '0');");
    ExportForm form;
    // With default options the equal-length check sees 4 characters in each bound; the other
    // titles' barcodes start with '0', which sorts below 'X'.
    barcodes(form, "X'00", "X'99");
    EXPECT_THAT(select(form), ElementsAre(6));
}

TEST_F(SelectionOnCatalogue, RejectedStatementThrowsTheDatabaseText) {
    // The default statement's subquery reads lib_tiaoma, so dropping that table makes
    // selectTitleCodes throw DbError.
    cat_->exec("drop table lib_tiaoma");
    ExportForm form;
    EXPECT_THROW(select(form), DbError);
}

}  // namespace
