// The bibliographic mapping on real SQLite catalogues: one catalogue row becomes one record.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDate>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/gbk.h"
#include "common/textdate.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/assembly.h"
#include "marc/lookups.h"
#include "marc/recordbuilder.h"
#include "readtitle.h"
#include "support/catalogue.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"
#include "support/querylookups.h"

namespace {

using Columns = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

// Converts a UTF-8 literal to the GBK bytes the builder works in, so agency names and stored MARC
// text can be written readably in the tests and still reach the code in the catalogue's encoding.
std::string gb(const std::string& utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8.c_str()));
}

// A field body as UTF-8 with "$" for the subfield delimiter, so expectations read as text.
std::string readable(std::string_view body) {
    // The 0x1F delimiter is swapped for "$" before the text is decoded. That cannot break a
    // character, because the second byte of a double-byte GBK character is never below 0x40.
    std::string text(body);
    for (char& c : text) {
        if (c == '\x1F')
            c = '$';
    }
    return gbk::toUnicode(text).toStdString();
}

// Runs one insert with the column values bound as UTF-8 text (separators and quotes need no
// escaping this way).
void insertRow(sqlite3* db, const std::string& sql, const Columns& columns) {
    // ASSERT_EQ returns from this void function when the statement cannot be prepared, so nothing
    // is bound or stepped and the test reports SQLite's message.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // SQLite numbers parameters from 1, so the Nth column must match the ?N placeholder that
    // addTitle wrote for it.
    int index = 1;
    for (const auto& column : columns) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the column strings need not outlive the
        // call. The explicit length keeps every byte, even ones a C string would cut at.
        sqlite3_bind_text(statement, index++, column.second.data(), int(column.second.size()),
                          SQLITE_TRANSIENT);
    }
    // An insert finishes with SQLITE_DONE. EXPECT rather than ASSERT lets the finalize below still
    // run when it does not.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
}

// Gives each test a fresh catalogue in its own temporary directory. The database connection, the
// per-call look-ups and the builder start only on the first map() or builder(), so a test can
// first insert rows and set options.
class MappingTest : public ::testing::Test {
  protected:
    // The Qt core application is needed once for the suite, before any QString or Qt file use.
    static void SetUpTestSuite() { ensureCoreApplication(); }

    // Built from the schema member's defaults. A test that wants another schema replaces the
    // catalogue itself, as the missing-table test does.
    void SetUp() override { catalogue = std::make_unique<Catalogue>(path(), schema); }

    std::string path() const { return dir.filePath("lib.db").toStdString(); }

    // One catalogue row; columns not given are NULL. Values are UTF-8.
    void addTitle(long long code, const Columns& columns, const std::string& table = "lib_bianma") {
        // The code goes in as a literal number, while every other value is bound as text. For
        // example, {bm_isbn, bm_date} with code 1234567 gives "bm_code, bm_isbn, bm_date" and
        // "1234567, ?1, ?2".
        std::string names = "bm_code";
        std::string params = std::to_string(code);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            names += ", " + columns[i].first;
            params += ", ?" + std::to_string(i + 1);
        }
        // The table can be switched to lib_freebm, so shared-catalogue titles are inserted the
        // same way as main ones.
        insertRow(catalogue->handle(),
                  "insert into " + table + " (" + names + ") values (" + params + ")", columns);
    }

    // Created once and then reused across every map() in the test. Its look-ups send a statement
    // per question, so a code table dropped after the rows were written shows up as a DbError
    // during mapping.
    RecordBuilder& builder() {
        if (!builder_) {
            // The connection string is "sqlite:" followed by the file path, with an empty user and
            // password.
            db_ = Database::open(QString::fromStdString("sqlite:" + path()), "", "");
            lookups_ = makeQueryLookups(*db_);
            builder_ = std::make_unique<RecordBuilder>(options, *lookups_);
        }
        return *builder_;
    }

    // catalogueChoice 1 reads from the main catalogue and any other value from the shared one. The
    // returned parts belong to the builder, and the next map() overwrites them.
    const RecordParts& map(long long code, int catalogueChoice = 1) {
        RecordBuilder& rb = builder();
        // Each call copies the current options, so changes a test makes to options between map()
        // calls reach this read.
        ExportOptions read = options;
        read.mainCatalogue = catalogueChoice == 1;
        // readTitle fetches the row for this code and catalogue, and CopyFindBianMaData turns it
        // into the record parts read below.
        rb.CopyFindBianMaData(catalogueChoice, code, readTitle(*db_, read, code));
        return rb.parts();
    }

    // The bodies of the fields with this tag in the last record, in directory order.
    Texts fields(const std::string& tag) const {
        Texts bodies;
        const RecordParts& parts = builder_->parts();
        // Each directory entry is 12 characters. The condition stops before the final byte, which
        // follows the last entry and ends the directory.
        for (std::size_t at = 0; at + 12 < parts.directory.size(); at += 12) {
            if (parts.directory.compare(at, 3, tag) != 0)
                continue;
            // Entry layout: tag (3), length (4), start (5). An entry "2000023" followed by "00045"
            // gives a body of 22 bytes at data offset 45, because the stored length counts the
            // field terminator.
            const std::size_t length = std::stoul(parts.directory.substr(at + 3, 4));
            const std::size_t start = std::stoul(parts.directory.substr(at + 7, 5));
            bodies.push_back(readable(std::string_view(parts.data).substr(start, length - 1)));
        }
        return bodies;
    }

    std::string field(const std::string& tag) const {
        const Texts bodies = fields(tag);
        // A missing or repeated field turns into "<0>" or "<2>", so the comparison fails and shows
        // the count instead of an arbitrary body.
        return bodies.size() == 1 ? bodies.front() : "<" + std::to_string(bodies.size()) + ">";
    }

    SchemaOptions schema;
    QTemporaryDir dir;
    std::unique_ptr<Catalogue> catalogue;
    ExportOptions options = ExportForm().snapshot();  // a freshly opened window's

  private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<Lookups> lookups_;
    std::unique_ptr<RecordBuilder> builder_;
};

// Computed once when the test binary starts. The 801 $c expectations compare the builder's date
// against it.
const std::string kToday = textdate::ymd(QDate::currentDate());

// Fills nearly every mapped column, checks each field's text and tag order, and then has two
// outside MARC readers parse the assembled record.
TEST_F(MappingTest, AFullTitle) {
    catalogue->exec(
        "insert into lib_zhuangdinglx values (2, '精装');"
        "insert into lib_bibie values (1, ' USD ');");
    addTitle(1234567, {{"bm_isbn", "978-7-5366-9293-0"},
                       {"bm_bookno", "I247.5/12/3"},
                       {"bm_date", "2023-05-06 10:20:30"},
                       {"bm_zhd", " 2 "},
                       {"bm_price", "12.5"},
                       {"bm_bibie", "1"},
                       {"bm_country", "CN"},
                       {"bm_name", "三体"},
                       {"bm_namesec", " 地球往事 "},
                       {"bm_author", "刘慈欣著"},
                       {"bm_paddress", " 重庆 "},
                       {"bm_publish", "重庆出版社"},
                       {"bm_pdate", "2008"},
                       {"bm_pages", "302"},
                       {"bm_kaiben", "23cm"},
                       {"bm_summaary", "一部\r\n小说"},
                       {"bm_subject", "长篇小说-中国-当代"}});
    const RecordParts& parts = map(1234567);
    ASSERT_FALSE(parts.failed()) << builder().failureReason();

    // The leader is compared from position 5 onward, with positions 12 to 16 (the base address of
    // the data) taken from the record itself, since that value depends on the directory length.
    EXPECT_EQ(parts.leader.substr(5), "nam0 22" + parts.leader.substr(12, 5) + "   450 ");
    // The expectation is "01", then the year of bm_date (2023), then the last six digits of the
    // code: 1234567 gives 234567.
    EXPECT_EQ(field("001"), "012023234567");
    // bm_zhd " 2 " still finds binding 2, the currency row ' USD ' loses its blanks, and 12.5 is
    // written with two decimals.
    EXPECT_EQ(field("010"), "  $a978-7-5366-9293-0$b精装$dUSD12.50");
    EXPECT_EQ(field("100"), "  $a20230506d        ekmy0chiy0120    ea  ");
    EXPECT_EQ(field("101"), "0 $aCN");
    EXPECT_EQ(field("200"), "1 $a三体$d地球往事$f刘慈欣著");
    EXPECT_EQ(fields("701"), Texts{" 0$a刘慈欣$4著"});
    EXPECT_EQ(field("210"), "  $a重庆$c重庆出版社$d2008");
    EXPECT_EQ(field("215"), "  $a302页$d23cm");
    EXPECT_EQ(fields("225"), Texts{});
    // Each line break character becomes a space, so "\r\n" leaves two spaces between the parts.
    EXPECT_EQ(field("330"), "0 $a一部  小说");
    // Hyphens between the subject terms become spaces, all in one $a.
    EXPECT_EQ(field("606"), "0 $a长篇小说 中国 当代");
    // 690 takes the call number up to the first "/".
    EXPECT_EQ(field("690"), "  $aI247.5");
    EXPECT_EQ(field("801"), " 0$aCN$bTarnvik$c" + kToday);

    std::string tags;
    for (std::size_t at = 0; at + 12 < parts.directory.size(); at += 12)
        tags += parts.directory.substr(at, 3) + " ";
    // The data fields come out in tag order, with 701 after 690, even though the 701 is derived
    // from the 200 $f statement.
    EXPECT_EQ(tags, "001 010 100 101 200 210 215 330 606 690 701 801 ");

    const std::string record = parts.leader + parts.directory + parts.data + kRecordTerminator;
    // The report should have a zero exit code and no "Bad" line. Both readers parse the same bytes
    // that assembly would write.
    const ReaderReport yaz = yazMarcDump(record);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_EQ(yaz.output.find("Bad"), std::string::npos) << yaz.output;
    EXPECT_NE(yaz.output.find("701  0 $a 刘慈欣 $4 著"), std::string::npos) << yaz.output;
    // Two copies joined by CRLF check that the Perl reader separates records by their terminator
    // and reads both.
    const ReaderReport perl = perlMarcRecord(record + "\r\n" + record + "\r\n");
    EXPECT_EQ(perl.exitCode, 0) << perl.output;
    EXPECT_EQ(perl.output, "records: 2\n");
}

// The expected values show that a NULL date stands for 1899-12-30, both in 001's year and in 100's
// date.
TEST_F(MappingTest, RecordIdentifierAndDates) {
    struct Case {
        long long code;
        const char* date;  // nullptr: NULL
        std::string id001;
        std::string date100;
    };
    const std::vector<Case> cases = {
        {1234567, "2023-01-02 00:00:00", "012023234567", "20230102"},
        {5, "2024-12-31 23:59:59", "012024000005", "20241231"},
        {6, nullptr, "011899000006", "18991230"},
    };
    // Every title is inserted before the first map, and each is then mapped in turn by the same
    // builder.
    for (const Case& c : cases) {
        if (c.date)
            addTitle(c.code, {{"bm_date", c.date}});
        else
            addTitle(c.code, {});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_FALSE(map(c.code).failed()) << builder().failureReason();
        EXPECT_EQ(field("001"), c.id001);
        EXPECT_EQ(field("100").substr(0, 12), "  $a" + c.date100);
    }
}

// Codes that find no row fall back to the default binding 平装 and currency ￥. A binding row with an
// empty name gives no $b at all, as in case 3.
TEST_F(MappingTest, PriceBindingAndCurrency) {
    catalogue->exec(
        "insert into lib_zhuangdinglx values (1, '精装'), (2, ''), (3, '线装'), (3, '其他');"
        "insert into lib_bibie values (1, ' USD '), (2, 'HK$');");
    struct Case {
        Columns columns;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Without an ISBN there is no $a; an empty binding name gives no $b.
        {{{"bm_price", "12.5"}}, "  $b平装$d￥12.50"},
        {{{"bm_price", "12.5"}, {"bm_bibie", "1"}}, "  $b平装$dUSD12.50"},
        {{{"bm_price", "25"}, {"bm_bibie", "9"}, {"bm_zhd", "1"}}, "  $b精装$d￥25.00"},
        {{{"bm_zhd", "2"}, {"bm_bibie", "2"}}, "  $dHK$0.00"},
        {{{"bm_zhd", "3"}}, "  $b线装$d￥0.00"},  // the first row counts
        {{{"bm_zhd", "9"}, {"bm_price", "2.675"}}, "  $b平装$d￥2.68"},
        // No look-up is sent for a code that is not a number: the defaults apply and the title
        // is still written.
        {{{"bm_zhd", ""}, {"bm_bibie", ""}}, "  $b平装$d￥0.00"},
        {{{"bm_zhd", "1 or 1=1"}, {"bm_bibie", "1'"}}, "  $b平装$d￥0.00"},
        {{{"bm_zhd", "精"}, {"bm_bibie", " "}}, "  $b平装$d￥0.00"},
        {{{"bm_isbn", " "}}, "  $a $b平装$d￥0.00"},  // blanks are data
    };
    // Title codes 100 + i keep each case's row apart and let the trace index find the case.
    for (std::size_t i = 0; i < cases.size(); ++i)
        addTitle(100 + i, cases[i].columns);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(map(100 + i).failed()) << builder().failureReason();
        EXPECT_EQ(field("010"), cases[i].expected);
    }
}

// Each case maps its own title and compares every field with one tag. An empty expectation means
// the field must be absent.
TEST_F(MappingTest, DescriptionFields) {
    struct Case {
        Columns columns;
        std::string tag;
        Texts expected;
    };
    // The expectations show that 页 is appended to trimmed pages only when it is not already there,
    // so 215 appears even with no pages. In 101 the country keeps its blanks, while 210's place is
    // trimmed.
    const std::vector<Case> cases = {
        {{{"bm_pages", "256页"}}, "215", {"  $a256页"}},
        {{{"bm_pages", " 256 "}}, "215", {"  $a256页"}},
        {{}, "215", {"  $a页"}},
        {{{"bm_pages", "x"}, {"bm_chart", "图"}, {"bm_appendix", " 光盘 "}},
         "215",
         {"  $ax页$c图$e光盘"}},
        {{{"bm_subject", "中国-历史-明代"}}, "606", {"0 $a中国 历史 明代"}},
        {{{"bm_subject", "-"}}, "606", {}},
        {{}, "225", {}},
        {{{"bm_serious", " "}, {"bm_sauthor", "丛书编委会"}}, "225", {"1 $f丛书编委会"}},
        {{{"bm_serious", "文库"}, {"bm_sauthor", "某"}}, "225", {"1 $a文库$f某"}},
        // A field whose every subfield is empty is not written.
        {{}, "330", {}},
        {{{"bm_summaary",
           "甲\n乙\r\n丙\x1E"
           "丢弃\x1F"}},
         "330",
         {"0 $a甲 乙  丙"}},
        {{{"bm_country", " CN "}}, "101", {"0 $a CN "}},
        {{}, "101", {}},
        {{{"bm_paddress", " 北京 "}}, "210", {"  $a北京"}},
        {{{"bm_paddress", " "}, {"bm_publish", "\t"}}, "210", {}},
        {{}, "690", {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        addTitle(200 + i, cases[i].columns);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(map(200 + i).failed()) << builder().failureReason();
        EXPECT_EQ(fields(cases[i].tag), cases[i].expected);
    }
}

// In every case 200 $f holds the trimmed statement unchanged. Only the 701 split varies, and
// nothing goes to 702, which is reserved for the second statement.
TEST_F(MappingTest, ResponsibilityStatements) {
    struct Case {
        std::string statement;
        Texts nameFields;
    };
    // The expectations split names at spaces, commas and semicolons, both half- and full-width. A
    // trailing role such as 著 or 编 becomes $4, and a leading bracketed part becomes $c with first
    // indicator 1.
    const std::vector<Case> cases = {
        {"(美)约翰·史密斯著", {" 1$a约翰·史密斯$c(美)$4著"}},
        {"张三，李四主编", {" 0$a张三$4主编", " 0$a李四$4主编"}},
        {"张三 李四;王五；赵六,钱七　孙八编",
         {" 0$a张三$4编", " 0$a李四$4编", " 0$a王五$4编", " 0$a赵六$4编", " 0$a钱七$4编",
          " 0$a孙八$4编"}},
        {"主编", {}},
        {"(美)", {}},
        {"（美）约翰著", {" 1$a约翰$c（美）$4著"}},
        {"约翰(美)著", {" 1$a约翰$c约翰(美)著$4著"}},
        {"张三、李四主编", {" 0$a张三、李四$4主编"}},
        {"《红楼梦》研究组编", {" 1$a红楼梦$c《红楼梦》研究组编"}},
        {"  John Smith  ", {" 0$aJohn", " 0$aSmith"}},
        // Second bytes that look like "|" (東 96 7C, 億 83 7C, 珅 AB 7C), "[" (嘯 87 5B) or a
        // letter (乥 81 62) are never taken for one.
        {"東方億著", {" 0$a東方億$4著"}},
        {"王嘯著", {" 0$a王嘯$4著"}},
        {"[清]和珅著", {" 1$a和珅$c[清]$4著"}},
        {"乥{x}編", {" 1$a乥編$c乥{x}編"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        addTitle(300 + i, {{"bm_author", cases[i].statement}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].statement);
        ASSERT_FALSE(map(300 + i).failed()) << builder().failureReason();
        EXPECT_EQ(field("200"),
                  "1 $f" + gbk::trimmed(QString::fromStdString(cases[i].statement)).toStdString());
        EXPECT_EQ(fields("701"), cases[i].nameFields);
        EXPECT_EQ(fields("702"), Texts{});
    }
}

// bm_authorsec is trimmed into 200 $g and split like the first statement, but into 702. Each of
// its names carries the bracketed prefix and the role 译.
TEST_F(MappingTest, SecondResponsibilityGoesTo200gAnd702) {
    addTitle(1, {{"bm_author", "老舍著"}, {"bm_authorsec", " (英)张三,李四译 "}, {"bm_name", "T"}});
    ASSERT_FALSE(map(1).failed()) << builder().failureReason();
    EXPECT_EQ(field("200"), "1 $aT$f老舍著$g(英)张三,李四译");
    EXPECT_EQ(fields("701"), Texts{" 0$a老舍$4著"});
    EXPECT_EQ(fields("702"), (Texts{" 1$a张三$c(英)$4译", " 1$a李四$c(英)$4译"}));
    // The builder's line list is compared as exact strings: 801 must come last, and a 702 line
    // must be present.
    EXPECT_EQ(builder().lstTmp().lines().back(), "801000990,c," + kToday);
    EXPECT_NE(std::find(builder().lstTmp().lines().begin(), builder().lstTmp().lines().end(),
                        "702001000, , 1"),
              builder().lstTmp().lines().end());
}

// Options change before each map, since map() copies them for every read.
TEST_F(MappingTest, TitleSplitOnlyUnderMarcEditing) {
    struct Case {
        bool marcEditing;
        std::string name;
        std::string expected;
    };
    // Under MARC editing the title splits at its first "·" only: a leading dot leaves just $h and
    // a trailing one just $a. The split works on whole characters, never on a byte pair that
    // straddles two characters.
    const std::vector<Case> cases = {
        {true, "三国演义·上册", "1 $a三国演义$h上册"},
        {false, "三国演义·上册", "1 $a三国演义·上册"},
        {true, "·上册", "1 $h上册"},
        {true, "上册·", "1 $a上册"},
        {true, " 三国演义 ", "1 $a 三国演义 "},
        {true, "甲·乙·丙", "1 $a甲$h乙·丙"},
        {true, "乥·丂書", "1 $a乥$h丂書"},
        // 啊 (B0 A1) and ぁ (A4 A1) hold the bytes of "·" (A1 A4) across the two characters.
        {true, "啊ぁ", "1 $a啊ぁ"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        addTitle(400 + i, {{"bm_name", cases[i].name}});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        options.marcEditing = cases[i].marcEditing;
        ASSERT_FALSE(map(400 + i).failed()) << builder().failureReason();
        EXPECT_EQ(field("200"), cases[i].expected);
    }
}

// The agency is given as GBK bytes, the encoding the options carry into 801 $b.
TEST_F(MappingTest, CataloguingAgency) {
    addTitle(1, {});
    options.agency = gb("某某市图书馆");
    ASSERT_FALSE(map(1).failed()) << builder().failureReason();
    EXPECT_EQ(field("801"), " 0$aCN$b某某市图书馆$c" + kToday);
}

// Call numbers split at "/" into class, book number and the rest as the volume, so "3/4" stays
// whole. A shared-catalogue title keeps only the class number.
TEST_F(MappingTest, CallNumberSplits) {
    struct Case {
        std::string callNumber;
        int catalogueChoice;
        std::string classNumber, bookNumber, volume;
    };
    const std::vector<Case> cases = {
        {"I247.5/12/3", 1, "I247.5", "12", "3"},
        {"I247.5", 1, "I247.5", "", ""},
        {"I247.5/12", 1, "I247.5", "12", ""},
        {"I247.5/12/3/4", 1, "I247.5", "12", "3/4"},
        {"/12", 1, "", "12", ""},
        {"I247.5/12/3", 2, "I247.5", "", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each title gets price "7", which the builder is expected to hold as "7.00".
        addTitle(500 + i, {{"bm_bookno", cases[i].callNumber}, {"bm_price", "7"}},
                 cases[i].catalogueChoice == 1 ? "lib_bianma" : "lib_freebm");
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].callNumber);
        ASSERT_FALSE(map(500 + i, cases[i].catalogueChoice).failed()) << builder().failureReason();
        const CurrentTitle& title = builder().current();
        EXPECT_EQ(title.code, 500 + static_cast<long long>(i));
        EXPECT_EQ(title.classNumber, cases[i].classNumber);
        EXPECT_EQ(title.bookNumber, cases[i].bookNumber);
        EXPECT_EQ(title.volume, cases[i].volume);
        EXPECT_EQ(title.price, "7.00");
        EXPECT_EQ(fields("690"),
                  cases[i].classNumber.empty() ? Texts{} : Texts{"  $a" + cases[i].classNumber});
    }
}

// The same code 7 exists in both catalogues as different books, so each map() must read only the
// table it was asked for.
TEST_F(MappingTest, SharedCatalogue) {
    addTitle(7,
             {{"bm_bookid", "7-101-0"},
              {"bm_isbn", "never read"},
              {"bm_name", "旧题名"},
              {"bm_othermarc",
               "200 0 \x1F"
               "200a新题名\x1F"}},
             "lib_freebm");
    addTitle(7, {{"bm_isbn", "main"}});  // the main catalogue's title 7 is another book
    catalogue->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate)"
        " values (7, 'B1', '1', '0', '2024-01-01');"
        "insert into lib_yuyue values (7);");
    options.usageCounts = true;
    options.holdings = true;
    options.marcEditing = true;

    ASSERT_FALSE(map(7, 2).failed()) << builder().failureReason();
    // A shared title's 010 $a comes from bm_bookid, never from bm_isbn. No binding or currency row
    // gives the defaults.
    EXPECT_EQ(field("010"), "  $a7-101-0$b平装$d￥0.00");
    EXPECT_EQ(field("200"), "0 $a新题名");
    // The copy and the reservation belong to code 7 in the main tables, so the shared title gets
    // no holdings field.
    EXPECT_EQ(fields("905"), Texts{});

    // The same code in the main catalogue gets holdings and usage counts.
    ASSERT_FALSE(map(7, 1).failed()) << builder().failureReason();
    EXPECT_EQ(field("010").substr(0, 8), "  $amain");
    ASSERT_EQ(fields("905").size(), 1u);
    // The expected $z is consistent with one reservation row for code 7 and no loans.
    EXPECT_NE(field("905").find("$z0/1/0"), std::string::npos) << field("905");
}

// The stored 200 replaces the built indicator and $a but keeps the built $f. The stored 701 takes
// the place of the first built name and keeps that name's $4.
TEST_F(MappingTest, StoredMarcTakesOverTheBuiltFields) {
    addTitle(1, {{"bm_name", "旧题名"}, {"bm_author", "张三 李四著"}});
    catalogue->execBound("insert into lib_marc_data values (1, ?1)", {"200 0 \x1F"
                                                                      "200a新题名\x1F"
                                                                      "701  1\x1F"
                                                                      "701a王五\x1F"});
    options.marcEditing = true;

    ASSERT_FALSE(map(1).failed()) << builder().failureReason();
    EXPECT_EQ(field("200"), "0 $a新题名$f张三 李四著");
    EXPECT_EQ(fields("701"), (Texts{" 1$a王五$4著", " 0$a李四$4著"}));
    // The builder's line list must hold one entry for each stored or merged item checked.
    const std::vector<std::string>& lines = builder().lstTmp().lines();
    for (const char* line : {"200101000, ,0 ", "701102000, , 1", "701001000, , 0"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // The same stored text is left alone without MARC editing.
    options.marcEditing = false;
    // The builder is kept, so only the options change tells this map to ignore the stored text.
    ASSERT_FALSE(map(1).failed());
    EXPECT_EQ(field("200"), "1 $a旧题名$f张三 李四著");
}

TEST_F(MappingTest, StoredMarcItems) {
    // The rule whose order is text checks that such a row counts as no rule when a stored item
    // meets it.
    catalogue->exec(
        "insert into lib_marc_field_rule values ('020', 'h', 5), ('200', 'q', 'not a number');");
    struct Case {
        const char* name;
        std::string stored;  // GBK bytes
        std::string tag;
        Texts expected;
    };
    const std::vector<Case> cases = {
        {"no final delimiter: the last item is left out",
         "200 0 \x1F"
         "200a新",
         "200",
         {"0 $aT"}},
        {"no delimiter at all merges nothing", "200 0 ", "200", {"1 $aT"}},
        {"short and empty items are skipped",
         "\x1F"
         "20\x1F"
         "200a" +
             gb("新") + "\x1F",
         "200",
         {"1 $a新"}},
        {"an order that is no number counts as no rule",
         "200qx\x1F"
         "200a" +
             gb("新") + "\x1F",
         "200",
         {"1 $a新$qx"}},
        {"a quote as the code goes into the order-key statement doubled",
         "200'x\x1F"
         "200a" +
             gb("新") + "\x1F",
         "200",
         {"1 $'x$a新"}},
        {"stored control data never replaces the built identifier",
         "001 X123\x1F"
         "001aY\x1F",
         "001",
         {"011899000605"}},
        {"repeated control items share one field: the last one wins",
         "005 A\x1F"
         "005 B\x1F",
         "005",
         {"B"}},
        {"repeated data headers open new fields; one left without subfields is not written",
         "606 0 \x1F"
         "606a" +
             gb("甲") +
             "\x1F"
             "606 0 \x1F"
             "606a" +
             gb("乙") + "\x1F",
         "606",
         {"0 $a乙"}},
        {"two stored 200 headers: the second stays without subfields and is not written",
         "200 0 \x1F"
         "200 1 \x1F"
         "200a" +
             gb("乙") + "\x1F",
         "200",
         {"0 $a乙"}},
        {"a stored header without subfields adds no field", "701 01\x1F", "701", {}},
        // Items that would break the directory or a character are skipped like short ones.
        {"a tag with a quote", "2'0aX\x1F", "2'0", {}},
        {"a tag holding a NUL",
         std::string("2\x00"
                     "0aX\x1F",
                     6),
         std::string("2\x00"
                     "0",
                     3),
         {}},
        {"a tag of 00 and a letter", "00A X\x1F", "00A", {}},
        {"a tag with a double-byte character", gb("中") + "0aX\x1F", gb("中") + "0", {}},
        {"a code that is a double-byte character", "200" + gb("中") + "x\x1F", "200", {"1 $aT"}},
        {"a code that is a control byte", "200\x01x\x1F", "200", {"1 $aT"}},
        {"a comma as the code", "200,x\x1F", "200", {"1 $aT"}},
    };
    // Every title is named "T", so the built 200 is "1 $aT" unless a stored item merges into it.
    options.marcEditing = true;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        addTitle(600 + i, {{"bm_name", "T"}});
        // The GBK bytes of each case are decoded before binding, because the database column holds
        // Unicode text and the builder converts it back.
        catalogue->execBound(
            "insert into lib_marc_data values (" + std::to_string(600 + i) + ", ?1)",
            {gbk::toUnicode(cases[i].stored).toStdString()});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The built 001 of "011899000605" for code 605 (600 + index 5) shows the NULL date giving
        // year 1899.
        ASSERT_FALSE(map(600 + i).failed()) << builder().failureReason();
        EXPECT_EQ(fields(cases[i].tag), cases[i].expected);
    }
}

// The record identifier always names the title: a stored 001 is passed over where it stands,
// and the stored fields after it get the occurrence numbers they would get with it.
TEST_F(MappingTest, StoredRecordIdentifierIsPassedOver) {
    // Both titles get the same date and the same stored text, so only the code can tell their 001
    // fields apart.
    addTitle(1, {{"bm_name", "旧题名"}, {"bm_date", "2024-01-01 00:00:00"}});
    addTitle(2, {{"bm_name", "另一本"}, {"bm_date", "2024-01-01 00:00:00"}});
    const std::string stored =
        "001 B\x1F"
        "001aC\x1F"
        "200 0 \x1F"
        "200a新题名\x1F"
        "005 20240101\x1F"
        "701  1\x1F"
        "701a王五\x1F";
    for (const char* code : {"1", "2"})
        catalogue->execBound("insert into lib_marc_data values (" + std::string(code) + ", ?1)",
                             {stored});
    options.marcEditing = true;

    for (const long long code : {1, 2}) {
        SCOPED_TRACE(code);
        ASSERT_FALSE(map(code).failed()) << builder().failureReason();
        EXPECT_EQ(field("001"), "01202400000" + std::to_string(code));
        EXPECT_EQ(field("005"), "20240101");
        EXPECT_EQ(field("200"), "0 $a新题名");
        EXPECT_EQ(field("701"), " 1$a王五");
        const std::vector<std::string>& lines = builder().lstTmp().lines();
        // starts_with is used because each 001 line continues past the prefix with the rest of the
        // title's identifier.
        for (const char* line : {"001000000, ,01202400000", "200102000, ,0 ",
                                 "005103000, ,20240101", "701104000, , 1"}) {
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [line](const std::string& l) { return l.starts_with(line); }),
                      lines.end())
                << line;
        }
    }
}

// Every record separator byte in a value must become a space or be dropped, since any of them
// would split the record for a reader.
TEST_F(MappingTest, SeparatorBytesNeverReachTheRecord) {
    addTitle(1, {{"bm_name",
                  "A\x1D"
                  "B\x1F"
                  "C"},
                 {"bm_country",
                  "\x1E"
                  "CN"},
                 {"bm_author", "张\x1F三著"},
                 {"bm_publish", "P\x1E"},
                 {"bm_bookno", "I\x1D/1"}});
    const RecordParts& parts = map(1);
    ASSERT_FALSE(parts.failed()) << builder().failureReason();
    // Inner separators turn into spaces, so "A", 0x1D, "B", 0x1F, "C" reads "A B C".
    EXPECT_EQ(field("200"), "1 $aA B C$f张 三著");
    EXPECT_EQ(field("101"), "0 $a CN");
    EXPECT_EQ(field("210"), "  $cP");
    // The call number is cut at the first "/", after 0x1D has become a space, so the class number
    // keeps a trailing blank.
    EXPECT_EQ(field("690"), "  $aI ");

    const std::string record = parts.leader + parts.directory + parts.data + kRecordTerminator;
    const ReaderReport yaz = yazMarcDump(record);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_EQ(yaz.output.find("Bad"), std::string::npos) << yaz.output;
    EXPECT_EQ(perlMarcRecord(record).output, "records: 1\n");
}

// Copies B1 and B2 belong to title 1, and C1 to title 2. The loan of X matches no copy.
TEST_F(MappingTest, UsageCounts) {
    catalogue->exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
        " (1, 'B1', '1', '0', '2024-01-01'), (1, 'B2', '1', '0', '2024-01-01'),"
        " (2, 'C1', '1', '0', '2024-01-01');"
        "insert into lib_jieshu values ('B1'), ('B1'), ('B2'), ('C1'), ('X');"
        "insert into lib_yuyue values (1), (3);"
        "insert into lib_goodbooksave values (1), (1), (3);"
        "insert into lib_booktuigou values ('O''B', 1.25), ('O''B', 1.25), ('Z', 9);");
    // Title 1's expected 3/1/4 fits the rows: three loans of B1 and B2, one reservation, and two
    // saved rows plus the refund rounded to 2.
    addTitle(1, {{"bm_bookid", "O'B"}});  // refunds 2.5: rounds to the even 2
    addTitle(3, {{"bm_bookid", ""}});     // no copies at all
    options.usageCounts = true;

    ASSERT_FALSE(map(1).failed()) << builder().failureReason();
    const Texts withHoldings = fields("905");
    ASSERT_EQ(withHoldings.size(), 1u);
    EXPECT_NE(withHoldings[0].find("$z3/1/4"), std::string::npos) << withHoldings[0];
    EXPECT_EQ(field("801"), " 0$aCN$bTarnvik$c" + kToday);

    // Without any copy the counts form a 905 of their own instead of joining 801.
    ASSERT_FALSE(map(3).failed()) << builder().failureReason();
    EXPECT_EQ(field("905"), "  $z0/1/1");
    // The counts go into their own 905, and 801 stays the same as when copies exist.
    EXPECT_EQ(field("801"), " 0$aCN$bTarnvik$c" + kToday);

    // Counted but not written without holdings.
    options.holdings = false;
    ASSERT_FALSE(map(3).failed()) << builder().failureReason();
    EXPECT_EQ(fields("905"), Texts{});
}

// A code with no catalogue row must fail cleanly with an empty directory, and the failure must not
// carry over to the next title.
TEST_F(MappingTest, TitleWithoutRowHasNoRecord) {
    addTitle(1, {{"bm_name", "T"}});
    ASSERT_FALSE(map(1).failed());
    const RecordParts& parts = map(2);
    EXPECT_TRUE(parts.failed());
    EXPECT_EQ(parts.directory, "");
    EXPECT_EQ(builder().failureReason(), "书目记录已不存在");

    // A successful map clears the earlier failure reason.
    EXPECT_FALSE(map(1).failed());
    EXPECT_EQ(builder().failureReason(), "");
}

// A table the mapping needs is a failure of the database, not of one title: it goes to the run.
TEST_F(MappingTest, MissingCodeTableIsADatabaseFailure) {
    // Dropping the binding table makes the look-up for a numeric bm_zhd fail inside the database.
    catalogue->exec("drop table lib_zhuangdinglx;");
    addTitle(1, {{"bm_zhd", "1"}, {"bm_name", "A"}});
    addTitle(2, {{"bm_zhd", ""}, {"bm_name", "B"}});
    // The failure escapes as a DbError instead of marking only this title as failed.
    EXPECT_THROW(map(1), DbError);
    // A code that is not a number needs no table.
    ASSERT_FALSE(map(2).failed()) << builder().failureReason();
    EXPECT_EQ(field("200"), "1 $aB");

    schema.fieldRules = false;
    // A catalogue with no field-rule table is put in place while the builder opened earlier stays,
    // and mapping any title then needs order keys from that missing table.
    catalogue = std::make_unique<Catalogue>(path(), schema);
    addTitle(1, {});
    EXPECT_THROW(map(1), DbError);
}

// A value that cannot be read costs only its title.
TEST_F(MappingTest, UnreadableValueCostsOnlyThatTitle) {
    // A price that is no number fails its title with the value in the reason. The next title then
    // maps normally through the same builder.
    addTitle(1, {{"bm_price", "abc"}, {"bm_name", "A"}});
    addTitle(2, {{"bm_price", "1.5"}, {"bm_name", "B"}});
    EXPECT_TRUE(map(1).failed());
    EXPECT_NE(builder().failureReason().find("abc"), std::string::npos)
        << builder().failureReason();
    ASSERT_FALSE(map(2).failed()) << builder().failureReason();
    EXPECT_EQ(field("200"), "1 $aB");
}

TEST_F(MappingTest, OrderKeys) {
    // Code d has two rules, so the first row counts. Order 112 is expected to appear as 12, and -3
    // sorts first.
    catalogue->exec(
        "insert into lib_marc_field_rule values ('200', 'a', 3), ('200', 'f', 112),"
        " ('200', 'd', 7), ('200', 'd', 1), ('701', '4', 5), ('200', 'B', 0),"
        " ('200', 'e', -3);");
    RecordBuilder& rb = builder();
    struct Case {
        const char* tag;
        const char* code;
        const char* key;
    };
    // The expectations give the rule's order as two digits followed by a digit that differs for
    // lowercase, uppercase and digit codes: 200 $a gives 030, 701 $4 gives 052 and 200 $B gives
    // 001. With no rule the key starts at 99, and an empty tag or code gives 999.
    for (const Case& c :
         {Case{"", "a", "999"}, Case{"200", "", "999"}, Case{"210", "a", "990"},
          Case{"210", "A", "991"}, Case{"210", "4", "992"}, Case{"210", "#", "990"},
          Case{"200", "a", "030"}, Case{"200", "f", "120"}, Case{"200", "d", "070"},
          Case{"701", "4", "052"}, Case{"200", "B", "001"}, Case{"200", "e", "000"}}) {
        SCOPED_TRACE(std::string(c.tag) + "$" + c.code);
        EXPECT_EQ(rb.GetMarcSubFieldOrder(c.tag, c.code), c.key);
    }

    // The keys order the subfields: $e (negative: first) before $a (03) before $d (07) before
    // $f (12), all inside 200.
    addTitle(1, {{"bm_name", "T"}, {"bm_namesec", "D"}, {"bm_namefu", "E"}, {"bm_author", "F"}});
    ASSERT_FALSE(map(1).failed()) << builder().failureReason();
    // The namefu column comes out as $e. The keys then place $e before $a, $d and $f inside the
    // 200.
    EXPECT_EQ(field("200"), "1 $eE$aT$dD$fF");
}

}  // namespace
