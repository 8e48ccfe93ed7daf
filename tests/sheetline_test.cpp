// The spreadsheet line of one title on real SQLite catalogues: the 26 columns, values that must
// not shift or split them, the binding name, the copy list with its filters and the counter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "common/sqltext.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/lookups.h"
#include "readtitle.h"
#include "sheet/sheetline.h"
#include "support/catalogue.h"
#include "support/qtapp.h"
#include "support/querylookups.h"

using ::testing::ElementsAre;
using ::testing::Optional;

namespace {

// Converts a UTF-8 literal to GBK bytes with gbk::fromUnicode, so expected cells are compared in
// the same encoding the sheet line's text holds.
std::string g(const std::string& utf8) {
    return gbk::fromUnicode(QString::fromStdString(utf8));
}

// Splits at every comma with no quote handling, so any comma left inside a value would add a cell;
// starting with one empty cell makes "" give one cell and "5,,0," give "5", "", "0", "".
std::vector<std::string> columns(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Each test gets its own temporary folder holding lib.db and a fresh builder. The binding-type
// rows are 3, whose name holds a comma, and 4, whose name is empty.
class SheetLineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    // catalogue_ may use dir_ here because dir_ is declared above it and so is constructed first.
    SheetLineTest() : catalogue_(dir_.filePath("lib.db").toStdString()) {
        catalogue_.exec(
            "insert into lib_zhuangdinglx values (2, '精装'), (3, '线装,函套'), (4, '')");
    }

    // A title with only the given columns set (UTF-8 values; the others stay NULL).
    void addTitle(long long code, const std::vector<std::pair<std::string, std::string>>& values) {
        // Builds the column list and the literal list side by side with bm_code first, so an empty
        // `values` inserts only the code. For example, {{"bm_name", "A,B"}} gives "(bm_code,
        // bm_name) values (1, 'A,B')".
        std::string names = "bm_code", literals = std::to_string(code);
        for (const auto& [name, value] : values) {
            names += ", " + name;
            literals += ", '" + sqlQuoted(value) + "'";
        }
        catalogue_.exec("insert into lib_bianma (" + names + ") values (" + literals + ")");
    }

    // The code is pasted into the SQL and the four texts are bound as ?1 to ?4. The default mark
    // "0" is listed by the default filter, while the "4" used below is not.
    void addCopy(long long code, const std::string& barcode, const std::string& place,
                 const std::string& date = "2024-03-01 00:00:00", const std::string& mark = "0") {
        catalogue_.execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
            " values (" +
                std::to_string(code) + ", ?1, ?2, ?3, ?4)",
            {barcode, place, date, mark});
    }

    // Opens the connection, the look-ups and the builder on the first call only, so all lines of
    // one test share them; rows inserted later are still read, as TitleWhoseRowIsGone shows.
    SheetLineBuilder& builder() {
        if (!builder_) {
            db_ = Database::open("sqlite:" + dir_.filePath("lib.db"), "", "");
            lookups_ = makeQueryLookups(*db_);
            builder_ = std::make_unique<SheetLineBuilder>(options, *lookups_);
        }
        return *builder_;
    }

    // The line of a title read as a spreadsheet run reads it; `listed` takes its copies.
    std::optional<std::string> lineOf(long long code) {
        // builder() must run before readTitle dereferences db_, because it is what opens the
        // connection.
        SheetLineBuilder& sheet = builder();
        // A copy set to Sheet mode, so the fixture's `options` keep the mode the tests left them
        // in.
        ExportOptions read = options;
        read.mode = ExportMode::Sheet;
        const std::optional<SheetLine> made =
            sheet.GetOneRecordForExcel(readTitle(*db_, read, code));
        // Reset to 0 when no line is made, so no count from an earlier call survives.
        listed = made ? made->copies : 0;
        return made ? std::optional(made->text) : std::nullopt;
    }

    // On a missing line it records a failure and returns "", which columns() turns into one cell,
    // so the size checks fail too.
    std::string line(long long code) {
        std::optional<std::string> text = lineOf(code);
        EXPECT_TRUE(text.has_value());
        return text.value_or("");
    }

    ExportOptions options = ExportForm().snapshot();  // a freshly opened window's
    long listed = 0;                                  // the copies the last line listed
    QTemporaryDir dir_;
    Catalogue catalogue_;
    std::unique_ptr<Database> db_;

  private:
    // Members are destroyed in reverse order: builder_ goes before the lookups_ it references, and
    // lookups_ before the db_ it was made from.
    std::unique_ptr<Lookups> lookups_;
    std::unique_ptr<SheetLineBuilder> builder_;
};

// The last name describes the copy column: barcode:place pairs, each followed by ";" except in the
// data, where ";" separates them.
TEST(SpreadsheetHeader, NamesTheColumns) {
    EXPECT_EQ(spreadsheetHeader(),
              "bm_code,bm_isbn,bm_name,bm_namesec,bm_namefu,bm_author,bm_authorsec,bm_bookno,"
              "bm_allclass,bm_date,bm_zhd,bm_price,bm_country,bm_paddress,bm_publish,bm_pdate,"
              "bm_pages,bm_chart,bm_kaiben,bm_appendix,bm_serious,bm_sauthor,bm_subject,"
              "bm_summary,bm_number,tm_barcode:tm_place;");
}

// Traces: bm_zhd "2" gives 精装, the price 36.5 gives 36.50, and bm_date keeps only its date.
// Subject dashes become spaces and its ends are trimmed. Each CR and LF of the summary becomes a
// space without trimming, so " 一部\r\n小说\n" gives " 一部  小说 ".
TEST_F(SheetLineTest, FullTitleWithCopies) {
    addTitle(12, {{"bm_isbn", "7-101-00001-2"},
                  {"bm_name", "红楼梦"},
                  {"bm_namesec", ""},
                  {"bm_namefu", "上册"},
                  {"bm_author", "曹雪芹著"},
                  {"bm_authorsec", "高鹗续"},
                  {"bm_bookno", "I242.4/12"},
                  {"bm_allclass", "I242"},
                  {"bm_date", "2024-06-07 10:30:00"},
                  {"bm_zhd", "2"},
                  {"bm_price", "36.5"},
                  {"bm_country", "chn"},
                  {"bm_paddress", "北京"},
                  {"bm_publish", "人民文学出版社"},
                  {"bm_pdate", "2024"},
                  {"bm_pages", "300页"},
                  {"bm_chart", "图"},
                  {"bm_kaiben", "21cm"},
                  {"bm_appendix", "光盘"},
                  {"bm_serious", "古典文学"},
                  {"bm_sauthor", "编委会"},
                  {"bm_subject", "-长篇小说-中国-清代 "},
                  {"bm_summaary", " 一部\r\n小说\n"}});
    // Inserted in reverse, yet listed A001 first: the list follows barcode order, not insertion or
    // place.
    addCopy(12, "A002", "02");
    addCopy(12, "A001", "01");
    addCopy(12, "A003", "01", "2024-03-01", "4");  // not a normal copy
    // A copy of another title, which must not appear in title 12's list.
    addCopy(13, "B001", "01");
    // The prefix is put before every barcode in the list.
    options.barcodePrefix = "AB1";

    EXPECT_EQ(line(12), g("12,7-101-00001-2,红楼梦,,上册,曹雪芹著,高鹗续,I242.4/12,I242,"
                          "2024-06-07,精装,36.50,chn,北京,人民文学出版社,2024,300页,图,21cm,"
                          "光盘,古典文学,编委会,长篇小说 中国 清代, 一部  小说 ,2,"
                          "AB1A001:01;AB1A002:02"));
    EXPECT_EQ(listed, 2);
}

// A title whose columns are all NULL still fills every column. The date is 1899-12-30, the binding
// is 平装, the price is 0.00 and the count is 0, and the empty copy list leaves the line ending in
// "0,".
TEST_F(SheetLineTest, NoCopiesAndMissingValues) {
    addTitle(5, {});
    addCopy(6, "B001", "01");
    const std::string text = line(5);
    EXPECT_EQ(text, g("5,,,,,,,,,1899-12-30,平装,0.00,,,,,,,,,,,,,0,"));
    EXPECT_EQ(listed, 0);
}

// Commas and double quotes inside values become their full-width forms and CR and LF become
// spaces, so the plain split still finds 26 cells. Binding name 3's comma is replaced the same
// way.
TEST_F(SheetLineTest, ValuesNeverShiftOrSplitColumns) {
    addTitle(1, {{"bm_name", "A,B"},
                 {"bm_namesec", "\"quoted\" \"open"},
                 {"bm_author", "张三,李四"},
                 {"bm_publish", "X,\r\nY"},
                 {"bm_country", "chn,eng"},
                 {"bm_zhd", "3"},
                 {"bm_subject", "a,b-c"},
                 {"bm_summaary", "s,t\r\n"}});
    // The barcode's newline becomes the trailing space in "P，C，1 ", and the place keeps its
    // spaces.
    addCopy(1, "C,1\n", " 0,1 ");
    addCopy(1, "C2", "01");
    options.barcodePrefix = "P,";

    const std::vector<std::string> cells = columns(line(1));
    // Asserted before indexing, so a shifted line stops the test instead of reading past the
    // vector.
    ASSERT_EQ(cells.size(), 26u);
    EXPECT_EQ(cells[2], g("A，B"));
    EXPECT_EQ(cells[3], g("＂quoted＂ ＂open"));
    EXPECT_EQ(cells[5], g("张三，李四"));
    EXPECT_EQ(cells[10], g("线装，函套"));
    EXPECT_EQ(cells[12], g("chn，eng"));
    EXPECT_EQ(cells[14], g("X，  Y"));
    EXPECT_EQ(cells[22], g("a，b c"));
    EXPECT_EQ(cells[23], g("s，t  "));
    EXPECT_EQ(cells[24], "2");
    // Barcodes and places are not trimmed.
    EXPECT_EQ(cells[25], g("P，C，1 : 0，1 ;P，C2:01"));
}

// Traces: "-历史-" turns into spaces around 历史 and is trimmed to 历史, and "-" trims to nothing.
// Summaries are never trimmed: "\r\r" stays as two spaces.
TEST_F(SheetLineTest, SubjectAndSummary) {
    struct Case {
        const char* subject;
        const char* summary;
        const char* subjectCell;
        const char* summaryCell;
    };
    const Case cases[] = {
        {"中国-历史-明代", "a\r\nb", "中国 历史 明代", "a  b"},
        {"-历史-", " x\n", "历史", " x "},
        {"-", "\r\r", "", "  "},
        {"  经济 ", "", "经济", ""},
    };
    // Each case inserts a new title code, since all cases share one catalogue.
    long long code = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        addTitle(code, {{"bm_subject", c.subject}, {"bm_summaary", c.summary}});
        const std::vector<std::string> cells = columns(line(code++));
        ASSERT_EQ(cells.size(), 26u);
        EXPECT_EQ(cells[22], g(c.subjectCell));
        EXPECT_EQ(cells[23], g(c.summaryCell));
    }
}

// 4 has a row with an empty name, so its cell is empty rather than paperback; "-2" is not a plain
// number, and 9 has no row.
TEST_F(SheetLineTest, BindingName) {
    struct Case {
        const char* code;
        const char* name;
    };
    // Only a plain number names a binding type; anything else is paperback without a look-up.
    const Case cases[] = {{"2", "精装"},        {" 2 ", "精装"}, {"02", "精装"},
                          {"9", "平装"},        {"", "平装"},    {"2a", "平装"},
                          {"2 or 1=1", "平装"}, {"4", ""},       {"-2", "平装"}};
    long long code = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        addTitle(code, {{"bm_zhd", c.code}});
        EXPECT_EQ(columns(line(code++))[10], g(c.name));
    }
}

// The single-day range includes A2 at 00:00:00 and A3 at 23:59:59 but not A1 the evening before or
// A4 the next midnight. Store ids {1, 3} drop A5, which is at place 2, and the mark drops A6.
TEST_F(SheetLineTest, CopyFilterChoosesTheCopiesListed) {
    addTitle(1, {});
    addCopy(1, "A1", "1", "2024-03-01 23:59:59");
    addCopy(1, "A2", "1", "2024-03-02 00:00:00");
    addCopy(1, "A3", "3", "2024-03-02 23:59:59");
    addCopy(1, "A4", "1", "2024-03-03 00:00:00");
    addCopy(1, "A5", "2", "2024-03-02 12:00:00");
    addCopy(1, "A6", "1", "2024-03-02 12:00:00", "5");
    options.copies.registered = CopyFilter::DateRange{QDate(2024, 3, 2), QDate(2024, 3, 2)};
    options.copies.storeIds = {1, 3};

    // The end day is included; stores and normal copies filter too.
    EXPECT_EQ(columns(line(1))[25], "A2:1;A3:3");

    // An empty filter, unlike the fresh form's, lists all six copies, including A6 with mark 5.
    options.copies = {};
    EXPECT_EQ(columns(line(1))[25], "A1:1;A2:1;A3:3;A4:1;A5:2;A6:1");
    EXPECT_EQ(listed, 6);
}

TEST_F(SheetLineTest, BarcodeRangeWithAQuote) {
    addTitle(1, {});
    addCopy(1, "A'5", "01");
    addCopy(1, "A'55", "01");
    addCopy(1, "B'5", "01");
    // The quotes in the bounds must not break the query; A'55 is not listed even though it sorts
    // between the bounds as text.
    options.copies.barcodes = CopyFilter::BarcodeRange{"A'0", "A'9", 3};
    EXPECT_EQ(columns(line(1))[25], "A'5:01");
}

// Copies without a title row give no line and count nothing. Once the row exists, the same open
// connection gives the line.
TEST_F(SheetLineTest, TitleWhoseRowIsGone) {
    addCopy(7, "A001", "01");
    EXPECT_EQ(lineOf(7), std::nullopt);
    // Its copies were read with the batch, but none counts.
    EXPECT_EQ(listed, 0);

    addTitle(7, {});
    // The count column 1 followed by the single copy.
    EXPECT_THAT(lineOf(7), Optional(::testing::EndsWith(",1,A001:01")));
    EXPECT_EQ(listed, 1);
}

// Without the copy table, reading the title throws DbError instead of giving a line with no
// copies.
TEST_F(SheetLineTest, MissingCopyTableIsAnError) {
    addTitle(1, {});
    catalogue_.exec("drop table lib_tiaoma");
    EXPECT_THROW(lineOf(1), DbError);
}

}  // namespace
