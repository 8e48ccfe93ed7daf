// The database layer on real SQLite catalogues: the embedded engine and the same catalogues
// through unixODBC (a data-source name and a connection string), with the suite's SQL Server
// statements sent as the system builds them.

#include "db/database.h"
#include <ctime>
#include "db/sqlitecompat.h"

#include "common/gbk.h"
#include "common/textdate.h"
#include "support/catalogue.h"
#include "support/generator.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

namespace {

std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// Inserts three titles, four copies, three stores and one registration, which most tests read.
// Title 2 holds the NULLs and the empty book id. Title 3's name and the second copy of title 1
// keep trailing blanks, so tests can see that text comes back neither trimmed nor lost. Copy dates
// sit on both sides of the first half of 2024, including exactly '2024-07-01 00:00:00'.
void fillSample(Catalogue& cat) {
    cat.exec(
        "insert into lib_bianma (bm_code, bm_bookid, bm_bookno, bm_date, bm_price, bm_name,"
        " bm_author, bm_zhd) values"
        " (1, '7-5366-9293-0', 'I247.5/123/2', '2024-01-15 09:30:00', 25.5, '三体', '刘慈欣著',"
        " '1'),"
        " (2, '', 'A12/3', NULL, NULL, 'O''Brien的书', NULL, NULL),"
        " (3, '7-02-000220-X', 'B84/7', '2024-06-30', 12, '第三本  ', '（美）约翰·史密斯著', '2');"
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
        " (1, '0001001', '1', '0', '2024-01-16 10:00:00'),"
        " (1, '0001002  ', '3', '0', '2024-06-30 23:59:59'),"
        " (2, '00020', '2', '4', '2024-07-01 00:00:00'),"
        " (3, '壹贰34567', '3', '0', '2023-12-31 08:00:00');"
        "insert into lib_cunfang values (1, '一库'), (3, '三库'), (2, '二库');"
        "insert into lib_regs values ('  某某大学图书馆 ');");
}

// The three ways the same SQLite files are opened; every DatabaseContract test runs once for each
// value.
enum class Source { Embedded, OdbcDsn, OdbcConnectionString };

// Shared by every test of the suite and built once in SetUpTestSuite. The temporary directory
// removes the files when the Files object is deleted.
struct Files {
    QTemporaryDir dir;
    QString full;  // the sample catalogue
    QString lean;  // lib_tiaoma without tm_price, tm_cengjia, tm_dianzi_id
    QString broken;
};

// Held through a pointer so that one set of files serves all three parameter instances; it is
// created in SetUpTestSuite and deleted in TearDownTestSuite.
Files* files = nullptr;

class DatabaseContract : public testing::TestWithParam<Source> {
  public:
    // Runs once for all three sources. It builds full.db with the sample rows and lean.db with
    // three lib_tiaoma columns left out, then hands both paths to OdbcConfig under the names
    // LibFull and LibLean. Both Catalogue objects go out of scope before any test opens the files.
    static void SetUpTestSuite() {
        ensureCoreApplication();
        files = new Files;
        files->full = files->dir.filePath("full.db");
        files->lean = files->dir.filePath("lean.db");
        Catalogue full(files->full.toStdString());
        fillSample(full);
        SchemaOptions leanOptions;
        // The chained assignment turns all three optional columns off at once.
        leanOptions.tmPrice = leanOptions.tmCengjia = leanOptions.tmDianziId = false;
        Catalogue lean(files->lean.toStdString(), leanOptions);
        // Only constructed, with the directory and the name-to-path pairs; the object is discarded
        // straight away.
        OdbcConfig(files->dir.path(), {{"LibFull", files->full}, {"LibLean", files->lean}});
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }

  protected:
    // Chooses the lean or full file, then the source. Embedded takes a "sqlite:" prefix and the
    // path, DSN takes the configured name with a user and password, and the connection string is
    // built from the path. The closing nullptr is reached only if the parameter holds a value
    // outside the enum.
    std::unique_ptr<Database> open(bool lean = false) {
        const QString& path = lean ? files->lean : files->full;
        switch (GetParam()) {
            case Source::Embedded:
                return Database::open("sqlite:" + path, {}, {});
            case Source::OdbcDsn:
                return Database::open(lean ? "LibLean" : "LibFull", "user", "secret");
            case Source::OdbcConnectionString:
                return Database::open(OdbcConfig::connectionString(path), {}, {});
        }
        return nullptr;
    }

    // The values of one column over all rows of a statement, as text.
    std::vector<std::string> column(Database& db, const std::string& sql, const char* name) {
        // A fresh query for each call, read until next() is false, so an empty result gives an
        // empty vector.
        auto q = db.query();
        q->open(sql);
        std::vector<std::string> values;
        while (q->next())
            values.push_back(q->text(name));
        return values;
    }
};

// The top 1 statements check that one row comes back even without an order.
TEST_P(DatabaseContract, SelectTopOneReadsTheFirstRowOnly) {
    auto db = open();
    EXPECT_EQ(column(*db, "select top 1 * from lib_bianma where bm_code=1", "bm_bookid"),
              std::vector<std::string>{"7-5366-9293-0"});
    // The school name keeps its leading and trailing blanks as stored.
    EXPECT_EQ(column(*db, "select top 1 re_school from lib_regs", "re_school"),
              std::vector<std::string>{g("  某某大学图书馆 ")});
    // The top applies to the ordered result, so the limit has to follow the order by.
    EXPECT_EQ(column(*db, "select top 2 tm_barcode from lib_tiaoma order by tm_barcode desc",
                     "tm_barcode"),
              (std::vector<std::string>{g("壹贰34567"), "00020"}));
}

// Row 2 holds NULLs, so each typed read returns its default: empty text, 0, 0.0 and the zero date.
// The empty book id is stored text, not NULL.
TEST_P(DatabaseContract, SelectStarColumnsByNameWithNullsAsDefaults) {
    auto db = open();
    auto q = db->query();
    q->open("select top 1 * from lib_bianma where bm_code=2");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->integer("bm_code"), 2);
    EXPECT_EQ(q->text("BM_NAME"), g("O'Brien的书"));  // names as on SQL Server: any case
    EXPECT_TRUE(q->isNull("bm_author"));
    EXPECT_EQ(q->text("bm_author"), "");
    EXPECT_EQ(q->number("bm_price"), 0.0);
    EXPECT_EQ(q->integer("bm_price"), 0);
    EXPECT_EQ(q->dateTime("bm_date"), textdate::zeroDateTime());
    EXPECT_EQ(q->text("bm_bookid"), "");
    EXPECT_FALSE(q->isNull("bm_bookid"));
    // select * brings every column of the table, including those the insert left out, so the
    // expected bm_summaary column is found even though it was never filled.
    EXPECT_TRUE(q->hasColumn("bm_summaary"));
    EXPECT_FALSE(q->hasColumn("bm_nothing"));
    // Reading a column the result lacks throws rather than returning a default, unlike a NULL.
    EXPECT_THROW(q->text("bm_nothing"), DbError);
    EXPECT_FALSE(q->next());
}

// The vector form sends its lines as one statement. The order by bm_code makes the three next()
// calls walk titles 1, 2 and 3.
TEST_P(DatabaseContract, ReadsTextNumbersAndDatesAsStored) {
    auto db = open();
    auto q = db->query();
    q->open(std::vector<std::string>{"select bm_code, bm_name, bm_price, bm_date, bm_author",
                                     "from lib_bianma", "where bm_code>=0", "order by bm_code"});
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("bm_name"), g("三体"));
    EXPECT_EQ(q->number("bm_price"), 25.5);
    EXPECT_EQ(q->dateTime("bm_date"), QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    // An integer column read as text gives its decimal digits.
    EXPECT_EQ(q->text("bm_code"), "1");
    ASSERT_TRUE(q->next());
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("bm_name"), g("第三本  "));  // as read, not trimmed
    EXPECT_EQ(q->text("bm_author"), g("（美）约翰·史密斯著"));
    EXPECT_EQ(q->number("bm_price"), 12.0);
    // A date stored without a time reads as midnight of that day.
    EXPECT_EQ(q->dateTime("bm_date"), QDateTime(QDate(2024, 6, 30), QTime(0, 0)));
    EXPECT_FALSE(q->next());
}

TEST_P(DatabaseContract, OnlyTextIsReadAsText) {
    // A BLOB reads as UTF-8 text through the same conversion as a text column; bytes that are
    // no UTF-8 become "?", so a lone GBK lead byte never reaches a record or a spreadsheet line.
    auto db = open();
    // Each blob's expected text is given beside it. An empty blob reads as empty text, not NULL.
    auto q = db->query();
    q->open(
        "select x'FF41' as junk, x'E4B8AD' as chinese, x'B0' as lead, cast(x'41FE42' as text) "
        "as broken, x'' as empty");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("junk"), "?A");
    EXPECT_EQ(q->text("chinese"), g("中"));
    EXPECT_EQ(q->text("lead"), "?");
    EXPECT_EQ(q->text("broken"), "A?B");
    EXPECT_EQ(q->text("empty"), "");
}

// '壹贰34567' is seven characters though more bytes, so len must count characters. '0001002  '
// passes only through RTRIM, and '00020' fails with five.
TEST_P(DatabaseContract, LenCountsCharactersWithoutTrailingBlanks) {
    auto db = open();
    EXPECT_EQ(column(*db,
                     "select tm_barcode from lib_tiaoma where len(RTRIM(tm_barcode))=7"
                     " order by tm_barcode",
                     "tm_barcode"),
              (std::vector<std::string>{"0001001", "0001002  ", g("壹贰34567")}));
    // len's result comes back as text through the column helper: "5" for the five-character
    // barcode of title 2.
    EXPECT_EQ(column(*db, "select len(tm_barcode) as n from lib_tiaoma where tm_code=2", "n"),
              std::vector<std::string>{"5"});
    // A "len(" inside a literal is data, not a call.
    EXPECT_EQ(column(*db, "select 'len(x) top 1' as t", "t"),
              std::vector<std::string>{"len(x) top 1"});
}

// The probe has the shape the system sends to SQL Server. It matches when the named column belongs
// to lib_tiaoma.
TEST_P(DatabaseContract, ColumnProbesAnswerAsOnSqlServer) {
    const std::string probe =
        "select name from syscolumns where name='%1' and id in (select id from sysobjects where "
        "name = 'lib_tiaoma')";
    // QString::arg fills %1 with the column name. A probe answers yes when the result has any row
    // at all.
    auto probeFor = [&](Database& db, const char* name) {
        auto q = db.query();
        q->open(QString::fromStdString(probe).arg(name).toStdString());
        return q->next();
    };
    auto full = open();
    EXPECT_TRUE(probeFor(*full, "tm_price"));
    EXPECT_TRUE(probeFor(*full, "tm_dianzi_id"));
    EXPECT_FALSE(probeFor(*full, "tm_nothing"));
    // bm_name exists, but in lib_bianma, so the sysobjects filter on lib_tiaoma must exclude it.
    EXPECT_FALSE(probeFor(*full, "bm_name"));  // a column of another table
    auto lean = open(true);
    // lean.db was built without tm_price and tm_cengjia, so those probes must fail there while
    // tm_barcode still matches.
    EXPECT_FALSE(probeFor(*lean, "tm_price"));
    EXPECT_FALSE(probeFor(*lean, "tm_cengjia"));
    EXPECT_TRUE(probeFor(*lean, "tm_barcode"));
}

TEST_P(DatabaseContract, TheSelectionStatementSelectsWhatItSays) {
    // Stores 1 and 3, normal copies, registered in the first half of 2024, barcodes with
    // their length condition, categories A, B or I, with a book id.
    auto db = open();
    // Traced over the sample, only copy 0001001 of title 1 meets every condition: store 1, mark 0,
    // 2024-01-16, seven characters. Title 2's copy has mark '4' and a date of 2024-07-01, outside
    // the half-open range, and title 2 also has an empty book id. Title 3's copy is dated 2023 and
    // its barcode falls outside the range. Title 1's book number starts with I, so the category
    // test passes.
    const std::vector<std::string> lines = {
        "select bm_code from lib_bianma",
        "where bm_code>=0",
        "  and bm_code in (select tm_code from lib_tiaoma ",
        "                  where tm_initdate>='2024-01-01' ",
        "                    and tm_initdate<'2024-07-01' ",
        "  and  tm_place in(1,3) and tm_mark<'4' and tm_barcode>='0001000' and "
        "tm_barcode<='0001999' and len(RTRIM(tm_barcode))=7",
        ") ",
        "  and ((bm_bookno like 'A%') or (bm_bookno like 'B%') or (bm_bookno like 'I%'))",
        "  and bm_bookid<>''"};
    auto q = db->query();
    q->open(lines);
    std::vector<long long> codes;
    while (q->next())
        codes.push_back(q->integer("bm_code"));
    EXPECT_EQ(codes, std::vector<long long>{1});
    // As text, '2024-06-30' is not less than '2024-06-30', so title 3's date-only value falls
    // inside the day. Title 1's January date is outside, and title 2's NULL date matches nothing.
    EXPECT_EQ(column(*db,
                     "select bm_code from lib_bianma where bm_date>='2024-06-30' and "
                     "bm_date<'2024-07-01'",
                     "bm_code"),
              std::vector<std::string>{"3"});
}

// Ties round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Values just off
// the tie round normally, and NULL gives 0.
TEST_P(DatabaseContract, IntegerOfAFloatRoundsHalfToEven) {
    auto db = open();
    const std::pair<const char*, long long> cases[] = {
        {"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"2.4999", 2}, {"2.5001", 3}, {"7", 7}, {"NULL", 0}};
    for (const auto& [value, expected] : cases) {
        auto q = db->query();
        q->open(std::string("select ") + value + " as iC");
        ASSERT_TRUE(q->next());
        EXPECT_EQ(q->integer("iC"), expected) << value;
    }
    auto q = db->query();
    q->open("select 'abc' as iC");
    ASSERT_TRUE(q->next());
    // Text that is no number throws ValueError instead of falling back to 0 as NULL does.
    EXPECT_THROW(q->integer("iC"), ValueError);
}

// The thrown message must carry the database's own text, which names the missing table.
TEST_P(DatabaseContract, ARejectedStatementCarriesTheDatabaseText) {
    auto db = open();
    auto q = db->query();
    try {
        q->open("select * from lib_nothing");
        FAIL() << "no error";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("lib_nothing"), std::string::npos) << error.what();
    }
    // The query stays usable.
    q->open("select top 1 cf_place from lib_cunfang order by cf_id");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("cf_place"), g("一库"));
}

// Both writes must throw. The count of 1 afterwards shows that neither the insert nor the delete
// changed lib_regs.
TEST_P(DatabaseContract, TheCatalogueIsOnlyRead) {
    auto db = open();
    auto q = db->query();
    EXPECT_THROW(q->open("insert into lib_regs values ('x')"), DbError);
    EXPECT_THROW(q->open("delete from lib_regs"), DbError);
    q->open("select count(*) as iC from lib_regs");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->integer("iC"), 1);
}

// The counter goes up for every statement sent: the one that succeeds, the one that fails and the
// one that returns no rows, which makes 3 in all.
TEST_P(DatabaseContract, CountsEveryStatementSent) {
    auto db = open();
    const long before = db->statementsExecuted();
    auto q = db->query();
    q->open("select top 1 * from lib_bianma where bm_code=1");
    EXPECT_THROW(q->open("select * from lib_nothing"), DbError);
    q->open(std::vector<std::string>{"select mf_order from lib_marc_field_rule",
                                     "where mf_code='200'", "  and mf_subcode='a'"});
    EXPECT_FALSE(q->next());
    EXPECT_EQ(db->statementsExecuted() - before, 3);
}

// A statement is prepared once and then run with new values each time. Its three parameters are
// bound by index from 0.
TEST_P(DatabaseContract, APreparedStatementRunsAgainWithTheValuesBound) {
    auto db = open();
    auto q = db->query();
    q->prepare(std::vector<std::string>{"select tm_barcode from lib_tiaoma",
                                        "where tm_code in (?, ?) and tm_place <> ?",
                                        "order by tm_barcode"});
    struct Case {
        long long first, second;
        std::string place;
        std::vector<std::string> barcodes;
    };
    // Traced: 1 and 3 with place ≠ '1' drops 0001001 and leaves two copies in store 3. 2 and 2
    // give 00020. 9 matches no title, so 9 and 1 give both copies of title 1, and 9 and 9 give
    // nothing.
    const Case cases[] = {
        {1, 3, "1", {"0001002  ", g("壹贰34567")}},
        {2, 2, "x", {"00020"}},
        {9, 1, "", {"0001001", "0001002  "}},
        {9, 9, "", {}},
    };
    const long before = db->statementsExecuted();
    for (const Case& c : cases) {
        q->bind(0, c.first);
        q->bind(1, c.second);
        q->bind(2, c.place);
        q->execute();
        std::vector<std::string> barcodes;
        while (q->next())
            barcodes.push_back(q->text("tm_barcode"));
        EXPECT_EQ(barcodes, c.barcodes) << c.first << " " << c.second << " " << c.place;
    }
    // Each execute counts as one statement sent, so four runs add exactly four.
    EXPECT_EQ(db->statementsExecuted() - before, long(std::size(cases)));

    // Text goes in as it is: quotes, Chinese, trailing blanks.
    q->prepare("select bm_code from lib_bianma where bm_name = ? or bm_author = ?");
    // Equality is exact, so '第三本' without the stored trailing blanks finds nothing. The
    // quote-laden text is bound as a value and matches nothing rather than every row.
    const std::pair<std::string, std::vector<std::string>> texts[] = {
        {g("O'Brien的书"), {"2"}},         {g("第三本  "), {"3"}}, {g("第三本"), {}},
        {g("（美）约翰·史密斯著"), {"3"}}, {"' or 1=1 --", {}},
    };
    for (const auto& [text, codes] : texts) {
        q->bind(0, text);
        q->bind(1, text);
        q->execute();
        std::vector<std::string> found;
        while (q->next())
            found.push_back(q->text("bm_code"));
        EXPECT_EQ(found, codes) << text;
    }
}

// Rows copied out of the query keep their values after the query is reopened on another table and
// closed.
TEST_P(DatabaseContract, RowsKeepTheirValuesAfterTheQueryMovesOn) {
    auto db = open();
    auto q = db->query();
    q->open("select * from lib_bianma order by bm_code");
    std::vector<Row> rows;
    while (q->next())
        rows.push_back(q->row());
    q->open("select * from lib_tiaoma");
    q->close();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("BM_NAME"), g("三体"));
    EXPECT_EQ(rows[0].number("bm_price"), 25.5);
    EXPECT_EQ(rows[0].dateTime("bm_date"), QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    EXPECT_EQ(rows[0].integer("bm_code"), 1);
    EXPECT_EQ(rows[1].text("bm_name"), g("O'Brien的书"));
    EXPECT_TRUE(rows[1].isNull("bm_author"));
    EXPECT_EQ(rows[1].text("bm_author"), "");
    EXPECT_EQ(rows[1].number("bm_price"), 0.0);
    EXPECT_EQ(rows[1].dateTime("bm_date"), textdate::zeroDateTime());
    EXPECT_EQ(rows[2].text("bm_author"), g("（美）约翰·史密斯著"));
    EXPECT_TRUE(rows[2].hasColumn("bm_summaary"));
    EXPECT_FALSE(rows[2].hasColumn("bm_nothing"));
    EXPECT_THROW(rows[2].text("bm_nothing"), DbError);
    // A Row reads by the same rules as a query: a missing column throws DbError, and non-numeric
    // text read as an integer throws ValueError.
    EXPECT_THROW(rows[0].integer("bm_name"), ValueError);
}

// prepare, bind and execute all sit in the try, so the error may come from whichever step first
// meets the missing table.
TEST_P(DatabaseContract, PreparedStatementsFailWithTheDatabasesText) {
    auto db = open();
    auto q = db->query();
    try {
        q->prepare("select * from lib_nothing where a = ?");
        q->bind(0, 1LL);
        q->execute();
        FAIL() << "no error";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("lib_nothing"), std::string::npos) << error.what();
    }
    // Values missing for parameters, and a statement never prepared.
    q->prepare("select bm_code from lib_bianma where bm_code = ? or bm_code = ?");
    q->bind(0, 1LL);
    EXPECT_THROW(q->execute(), DbError);
    auto fresh = db->query();
    EXPECT_THROW(fresh->execute(), DbError);
    // The query stays usable.
    q->prepare("select bm_code from lib_bianma where bm_code = ?");
    q->bind(0, 3LL);
    q->execute();
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->integer("bm_code"), 3);
}

// The embedded engine compares text byte for byte and with case. keyRules() answers from what is
// already known, without sending any statement.
TEST_P(DatabaseContract, SqliteComparesTextsByteForByte) {
    auto db = open();
    const long before = db->statementsExecuted();
    const KeyRules& rules = db->keyRules();
    EXPECT_TRUE(rules.sqlite);
    EXPECT_FALSE(rules.caseInsensitive);
    EXPECT_EQ(db->statementsExecuted(), before);  // known without asking
}

// A statement that would run for ever stops when another thread cancels it (as the batch
// command does on Ctrl-C while a server keeps it waiting), with an error, not a result.
TEST_P(DatabaseContract, ACancelFromAnotherThreadStopsTheStatementWaitedFor) {
    // The recursive CTE has no end, so only the cancel can finish it. open and the reading loop
    // are both inside EXPECT_THROW because the error may come from either step. The canceller
    // captures db by reference, and join() comes before db goes out of scope.
    auto db = open();
    auto q = db->query();
    std::thread canceller([&db] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        db->cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            q->open(
                "with recursive n(i) as (select 1 union all select i + 1 from n) "
                "select count(*) as iC from n");
            while (q->next())
                q->integer("iC");
        },
        DbError);
    canceller.join();
    // The ten-second bound shows that the statement stopped because of the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Names each instantiation after its source. The empty name at the end is reached only for a value
// outside the enum.
INSTANTIATE_TEST_SUITE_P(Sources, DatabaseContract,
                         testing::Values(Source::Embedded, Source::OdbcDsn,
                                         Source::OdbcConnectionString),
                         [](const testing::TestParamInfo<Source>& info) {
                             switch (info.param) {
                                 case Source::Embedded:
                                     return "Embedded";
                                 case Source::OdbcDsn:
                                     return "OdbcDsn";
                                 case Source::OdbcConnectionString:
                                     return "OdbcConnectionString";
                             }
                             return "";
                         });

// Each test gets a fresh temporary directory and builds whatever files it needs.
class EmbeddedDatabase : public testing::Test {
  protected:
    void SetUp() override { ensureCoreApplication(); }
    QTemporaryDir dir;
};

// Opening a path that does not exist throws and leaves no file behind. A bare "sqlite:" with no
// path throws as well.
TEST_F(EmbeddedDatabase, AMissingFileIsAnErrorAndIsNotCreated) {
    const QString path = dir.filePath("missing.db");
    EXPECT_THROW(Database::open("sqlite:" + path, {}, {}), DbError);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(Database::open("sqlite:", {}, {}), DbError);
}

TEST_F(EmbeddedDatabase, AFileThatIsNoDatabaseIsAnError) {
    const QString path = dir.filePath("garbage.db");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no database header, so opening must fail at once.
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(Database::open("sqlite:" + path, {}, {}), DbError);
}

// The catalogue is written and closed, and opened through the layer. The file is then overwritten
// with 8192 bytes of 0x55 while the connection holds it, so reads must report DbError. open and
// the reading loop are both inside EXPECT_THROW because either may be the first to meet the
// damage.
TEST_F(EmbeddedDatabase, AFileBrokenWhileOpenRaisesErrorsNotCrashes) {
    const QString path = dir.filePath("cat.db");
    {
        Catalogue cat(path.toStdString());
        fillSample(cat);
    }
    auto db = Database::open("sqlite:" + path, {}, {});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, '\x55'));
    }
    auto q = db->query();
    EXPECT_THROW(
        {
            q->open("select * from lib_tiaoma order by tm_barcode");
            while (q->next())
                q->text("tm_barcode");
        },
        DbError);
}

// Two Database objects on one file keep their own cursors: a reads the first barcode while b has
// moved to the second.
TEST_F(EmbeddedDatabase, EachDatabaseIsItsOwnConnection) {
    const QString path = dir.filePath("cat.db");
    {
        Catalogue cat(path.toStdString());
        fillSample(cat);
    }
    auto first = Database::open("sqlite:" + path, {}, {});
    auto second = Database::open("sqlite:" + path, {}, {});
    auto a = first->query();
    auto b = second->query();
    a->open("select tm_barcode from lib_tiaoma order by tm_barcode");
    b->open("select tm_barcode from lib_tiaoma order by tm_barcode");
    ASSERT_TRUE(a->next());
    ASSERT_TRUE(b->next());
    ASSERT_TRUE(b->next());
    EXPECT_EQ(a->text("tm_barcode"), "0001001");
    EXPECT_EQ(b->text("tm_barcode"), "0001002  ");
    // The query is released before its database. Dropping the second connection leaves the first
    // one reading on.
    b.reset();
    second.reset();
    ASSERT_TRUE(a->next());
    EXPECT_EQ(a->text("tm_barcode"), "0001002  ");
}

// Only the stored forms 'yyyy-MM-dd HH:mm:ss', 'yyyy-MM-dd' and one with milliseconds parse, and
// blanks around the value are tolerated. Impossible days, hour 24, another separator, year 0,
// empty text, NULL and words all read as the zero date.
TEST_F(EmbeddedDatabase, DatesReadFromTheirStoredForms) {
    const QString path = dir.filePath("dates.db");
    {
        Catalogue cat(path.toStdString());
        cat.exec(
            "insert into lib_tiaoma (tm_code, tm_initdate) values"
            " (1, '2024-06-07 10:11:12'), (2, '2024-06-07'), (3, '2024-06-07 10:11:12.345'),"
            " (4, 'gestern'), (5, NULL), (6, ''), (7, '2024-02-30 10:11:12'),"
            " (8, '2024-06-07 24:00:00'), (9, ' 2024-06-07 10:11:12 '), (10, "
            "'2024-06-07x10:11:12'),"
            " (11, '0000-01-01 00:00:00');");
    }
    auto db = Database::open("sqlite:" + path, {}, {});
    const QDateTime zero = textdate::zeroDateTime();
    // Entries follow tm_code 1 to 11 in order, matching the order by of the statement below.
    const QDateTime expected[] = {QDateTime(QDate(2024, 6, 7), QTime(10, 11, 12)),
                                  QDateTime(QDate(2024, 6, 7), QTime(0, 0)),
                                  QDateTime(QDate(2024, 6, 7), QTime(10, 11, 12, 345)),
                                  zero,
                                  zero,
                                  zero,
                                  zero,
                                  zero,
                                  QDateTime(QDate(2024, 6, 7), QTime(10, 11, 12)),
                                  zero,
                                  zero};
    auto q = db->query();
    q->open("select tm_code, tm_initdate from lib_tiaoma order by tm_code");
    for (const QDateTime& date : expected) {
        ASSERT_TRUE(q->next());
        EXPECT_EQ(q->dateTime("tm_initdate"), date) << q->integer("tm_code");
        // A kept row reads the day alone, as the records write it.
        EXPECT_EQ(q->row().date("tm_initdate"), date.date()) << q->integer("tm_code");
    }
}

// A wall-clock reading that local time skips (China's clocks went from 02:00 to 03:00 on
// 14 April 1991) is still that day, not the zero date.
TEST_F(EmbeddedDatabase, DatesInADaylightSavingGapKeepTheirDay) {
    const QString path = dir.filePath("gap.db");
    {
        Catalogue cat(path.toStdString());
        cat.exec(
            "insert into lib_tiaoma (tm_code, tm_initdate) values"
            " (1, '1991-04-14 02:30:00'), (2, '1991-04-14 02:30');");
    }
    // TZ is set and tzset() called before the database opens, so local-time conversion uses that
    // zone.
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    auto db = Database::open("sqlite:" + path, {}, {});
    auto q = db->query();
    q->open("select tm_code, tm_initdate from lib_tiaoma order by tm_code");
    std::vector<std::string> days;
    while (q->next())
        days.push_back(textdate::ymd(q->dateTime("tm_initdate").date()));
    // The old zone is restored, or TZ removed if it was unset, before the assertion, so later
    // tests run in the zone they started with.
    if (oldZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    // textdate::ymd gives the day as yyyyMMdd. Both the seconds form and the minutes-only form
    // must keep 14 April.
    EXPECT_EQ(days, (std::vector<std::string>{"19910414", "19910414"}));
}

// top n moves to a limit at the end of its own select: before a trailing ';', and inside a
// subquery before its closing parenthesis. The top(2) form and distinct are both handled. len is
// rewritten to length(rtrim(...)) only when the second argument is true, including nested calls
// and "LEN (" with a blank. Quoted literals, double-quoted and bracketed names, and words that
// merely contain top or len stay as written.
TEST(SqliteRewrite, ChangesOnlyWhatSqliteCannotRun) {
    struct Case {
        const char* sql;
        const char* embedded;  // len() is a registered function there
        const char* odbc;      // len() is rewritten
    };
    const Case cases[] = {
        {"select top 1 * from lib_bianma where bm_code=5",
         "select * from lib_bianma where bm_code=5 limit 1",
         "select * from lib_bianma where bm_code=5 limit 1"},
        {"SELECT TOP 10 a\nfrom t\norder by a;", "SELECT a\nfrom t\norder by a limit 10;",
         "SELECT a\nfrom t\norder by a limit 10;"},
        {"select a from t where b in (select top(2) c from u order by c) and d=1",
         "select a from t where b in (select c from u order by c limit 2) and d=1",
         "select a from t where b in (select c from u order by c limit 2) and d=1"},
        {"select distinct top 5 a from t", "select distinct a from t limit 5",
         "select distinct a from t limit 5"},
        {"select a from t where len(RTRIM(b))=7", "select a from t where len(RTRIM(b))=7",
         "select a from t where length(rtrim(RTRIM(b)))=7"},
        {"select LEN (a) + len(len(b)) from t", "select LEN (a) + len(len(b)) from t",
         "select length(rtrim(a)) + length(rtrim(length(rtrim(b)))) from t"},
        {"select 'select top 1 len(x)' as \"len(\", [top 1] from t where a='it''s top 1'",
         "select 'select top 1 len(x)' as \"len(\", [top 1] from t where a='it''s top 1'",
         "select 'select top 1 len(x)' as \"len(\", [top 1] from t where a='it''s top 1'"},
        {"select topic, lens(a), blen(b) from t", "select topic, lens(a), blen(b) from t",
         "select topic, lens(a), blen(b) from t"},
        {"select name from syscolumns where name='tm_price'",
         "select name from syscolumns where name='tm_price'",
         "select name from syscolumns where name='tm_price'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlitecompat::rewrite(QString::fromUtf8(c.sql), false).toStdString(), c.embedded);
        EXPECT_EQ(sqlitecompat::rewrite(QString::fromUtf8(c.sql), true).toStdString(), c.odbc);
    }
}

// With 300 titles, the summary and the file must agree: every copy counted, every stored MARC
// record present, and each barcode ten characters long after RTRIM.
TEST(GeneratedCatalogue, IsRealisticAndReadsThroughTheLayer) {
    ensureCoreApplication();
    QTemporaryDir dir;
    const std::string first = dir.filePath("a.db").toStdString();
    GeneratorOptions options;
    options.titles = 300;
    options.marcEdit = true;
    const GeneratorSummary made = generateCatalogue(first, options);
    EXPECT_EQ(made.titles, 300);
    EXPECT_EQ(made.sharedTitles, 30);
    EXPECT_GT(made.copies, 600);
    EXPECT_LT(made.copies, 1300);

    // The generated file is read through the same embedded path as the sample catalogues.
    auto db = Database::open("sqlite:" + QString::fromStdString(first), {}, {});
    // Each count opens a fresh query and reads the single iC column of its first row.
    auto count = [&db](const char* sql) {
        auto q = db->query();
        q->open(sql);
        EXPECT_TRUE(q->next());
        return q->integer("iC");
    };
    EXPECT_EQ(count("select count(*) as iC from lib_tiaoma"), made.copies);
    EXPECT_EQ(count("select count(*) as iC from lib_marc_data"), made.storedMarc);
    // Barcodes of one length, so the barcode-length filters select every copy.
    EXPECT_EQ(count("select count(*) as iC from lib_tiaoma where len(RTRIM(tm_barcode))=10"),
              made.copies);
    // The generator must leave some copies with a mark of '4' or above, and some titles whose
    // binding code is missing from lib_zhuangdinglx, so filters on both have something to exclude.
    EXPECT_GT(count("select count(*) as iC from lib_tiaoma where tm_mark>='4'"), 0);
    EXPECT_GT(count("select count(*) as iC from lib_bianma where bm_zhd not in"
                    " (select zd_id from lib_zhuangdinglx)"),
              0);
    // Enough for a real export: loans, refunds, order rules and stored MARC items.
    EXPECT_GT(count("select count(*) as iC from lib_jieshu where js_barcode in"
                    " (select tm_barcode from lib_tiaoma)"),
              0);
    EXPECT_GT(count("select count(*) as iC from lib_booktuigou where bt_bookid in"
                    " (select bm_bookid from lib_bianma)"),
              0);
    EXPECT_GT(count("select count(*) as iC from lib_marc_field_rule"), 10);

    auto q = db->query();
    // marcEdit set in the options shows up in lib_canshub as '1'.
    q->open("select cs_canusemarcedit from lib_canshub");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("cs_canusemarcedit"), "1");
    q->open("select top 1 * from lib_marc_data order by md_code");
    ASSERT_TRUE(q->next());
    const std::string stored = q->text("md_data");
    // The first stored MARC record must hold a 010 subfield a beginning with 978-7- and a field
    // 200.
    EXPECT_NE(stored.find(g("010a978-7-")), std::string::npos) << stored;
    EXPECT_NE(stored.find("200 "), std::string::npos) << stored;
    q->open("select top 1 * from lib_bianma where bm_code=1");
    ASSERT_TRUE(q->next());
    EXPECT_FALSE(q->text("bm_name").empty());
    EXPECT_TRUE(q->dateTime("bm_date").date().year() >= 2010);

    // The same options give the same catalogue; another seed gives another.
    const std::string again = dir.filePath("b.db").toStdString();
    const std::string other = dir.filePath("c.db").toStdString();
    // Two files from the same options must match byte for byte, while changing only the seed to 2
    // must give different bytes.
    generateCatalogue(again, options);
    options.seed = 2;
    generateCatalogue(other, options);
    // An unreadable file yields an empty array, so both comparisons still run.
    auto bytes = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(first), bytes(again));
    EXPECT_NE(bytes(first), bytes(other));
}

// KeyRules build the keys that decide whether a stored value matches a value looked up, the way
// each engine would compare them.
TEST(KeyRules, MatchAsTheEngineMatchesAColumnWithAValue) {
    using Type = dbvalue::Value::Type;
    const auto text = [](std::string_view bytes) {
        dbvalue::Value v;
        v.type = Type::Text;
        v.bytes = bytes;
        return v;
    };
    const auto integer = [](long long n) {
        dbvalue::Value v;
        v.type = Type::Integer;
        v.integer = n;
        return v;
    };
    const auto real = [](double r) {
        dbvalue::Value v;
        v.type = Type::Real;
        v.real = r;
        return v;
    };
    // A default KeyRules describes SQLite. Setting sqlite to false gives the server rules, and
    // serverCi adds case-insensitive comparison.
    const KeyRules sqlite;
    KeyRules server;
    server.sqlite = false;
    KeyRules serverCi = server;
    serverCi.caseInsensitive = true;

    struct TextCase {
        std::string text, sqliteKey, serverKey, serverCiKey;
    };
    // Only the server rules drop trailing blanks: " a  " becomes " a", with its leading blank
    // kept. A tab is no blank and stays. Case folding raises ASCII letters only.
    const TextCase texts[] = {
        {"200", "200", "200", "200"},
        {"210 ", "210 ", "210", "210"},
        {" a  ", " a  ", " a", " A"},
        {"a\t", "a\t", "a\t", "A\t"},
        // The second byte of a double-byte character is no letter ("\xB0" "a" is one character).
        {"\xB0"
         "ab",
         "\xB0"
         "ab",
         "\xB0"
         "ab",
         "\xB0"
         "aB"},
    };
    // The key is appended after a "|" and the "|" stripped afterwards, which shows that
    // appendTextKey adds to the string instead of replacing it.
    const auto keyOf = [](const KeyRules& rules, const std::string& text) {
        std::string key = "|";
        rules.appendTextKey(key, text);
        return key.substr(1);
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(keyOf(sqlite, c.text), c.sqliteKey) << c.text;
        EXPECT_EQ(keyOf(server, c.text), c.serverKey) << c.text;
        EXPECT_EQ(keyOf(serverCi, c.text), c.serverCiKey) << c.text;
    }

    using Key = std::optional<long long>;
    struct IntegerCase {
        const char* what;
        dbvalue::Value stored;
        Key sqliteKey, serverKey;
    };
    // SQLite gives an integer key only for whole reals in range and for text in canonical integer
    // form, so '07', ' 7 ' and '+7' give none there. The server rules read all three as 7. Neither
    // accepts 7.5, 1e300, '7x', empty text or NULL.
    const IntegerCase integers[] = {
        {"7", integer(7), 7, 7},
        {"-3", integer(-3), -3, -3},
        {"7.0", real(7.0), 7, 7},
        {"7.5", real(7.5), std::nullopt, std::nullopt},
        {"1e300", real(1e300), std::nullopt, std::nullopt},
        {"'7'", text("7"), 7, 7},
        {"'07'", text("07"), std::nullopt, 7},
        {"' 7 '", text(" 7 "), std::nullopt, 7},
        {"'+7'", text("+7"), std::nullopt, 7},
        {"'-7'", text("-7"), -7, -7},
        {"'0'", text("0"), 0, 0},
        {"'7x'", text("7x"), std::nullopt, std::nullopt},
        {"''", text(""), std::nullopt, std::nullopt},
        {"NULL", dbvalue::Value(), std::nullopt, std::nullopt},
    };
    for (const IntegerCase& c : integers) {
        EXPECT_EQ(sqlite.integerKey(c.stored), c.sqliteKey) << c.what;
        EXPECT_EQ(server.integerKey(c.stored), c.serverKey) << c.what;
    }

    // digitsValue takes unsigned decimal digits only. Leading zeros are allowed, so 25 characters
    // can still give 1. Twenty nines overflow to no value, and a sign or a letter gives none.
    const std::pair<const char*, Key> digits[] = {
        {"1", 1},
        {"01", 1},
        {"000", 0},
        {"123456789012345678", 123456789012345678LL},
        {"0000000000000000000000001", 1},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"1a", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& [text, value] : digits)
        EXPECT_EQ(digitsValue(text), value) << text;
}

// fromUtf8 must give the same bytes as converting through QString first, for malformed input too:
// cut sequences, lone continuation bytes, overlong forms and encoded surrogates.
TEST(GbkFromUtf8, ReadsAsFromUnicodeDoes) {
    const char* texts[] = {
        "",
        "plain ASCII",
        "三体 (刘慈欣)",
        "（美）约翰·史密斯著",
        "Ж€ and 😀 and \xEF\xBF\xBD",    // outside GBK
        "a\xC3(b",                      // a lead byte without its continuation
        "\xA7 lone \x80 continuation",  // continuation bytes on their own
        "\xC0\xAF overlong \xED\xA0\x80 surrogate",
        "cut at the end \xE4\xB8",
    };
    for (const char* text : texts)
        EXPECT_EQ(gbk::fromUtf8(text), gbk::fromUnicode(QString::fromUtf8(text))) << text;
    // Each Chinese character gives two bytes, and the character outside GBK gives a single "?".
    EXPECT_EQ(gbk::fromUtf8("中😀文"), "\xD6\xD0?\xCE\xC4");
}

// The UTF-8 path keeps its answer per character: every character reads as the UTF-16 path reads
// it, the first time and from what was kept (it comes twice), between ASCII and double bytes.
TEST(GbkFromUtf8, EveryCharacterReadsAsFromUnicodeDoes) {
    // Every code point up to 0x2FFFF is tried, then every 0x101st one above it. Surrogates are
    // skipped because they cannot stand alone as characters.
    for (char32_t c = 1; c <= 0x10FFFF; c = c < 0x30000 ? c + 1 : c + 0x101) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        // Each character comes twice, after "a" and after "b中", so its second reading can come
        // from what was kept.
        const QString text = QString("a") + QString::fromUcs4(&c, 1) + QString::fromUtf8("b中") +
                             QString::fromUcs4(&c, 1);
        const QByteArray utf8 = text.toUtf8();
        const std::string expected = gbk::fromUnicode(text);
        // ASSERT stops at the first mismatch and reports the code point in hex.
        ASSERT_EQ(gbk::fromUtf8(utf8.toStdString()), expected) << std::hex << unsigned(c);
    }
}

// Catalogues with values stored the awkward ways SQLite allows: numbers in text columns, text in
// date columns, integers in untyped columns.
class EmbeddedStatements : public testing::Test {
  protected:
    // Title 4's copies store the place as a padded string, a leading zero and a bare integer, and
    // the mark as empty, NULL and a number, with an integer date 20240301. t1 leaves c2 untyped
    // and lib_x2 mixes integer, numeric and untyped columns. cat_ stays open so tests can change
    // the schema under db_.
    void SetUp() override {
        ensureCoreApplication();
        path_ = dir_.filePath("awkward.db");
        cat_ = std::make_unique<Catalogue>(path_.toStdString());
        fillSample(*cat_);
        cat_->exec(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
            " (4, '0004001', '01', '10', 20240301),"
            " (4, '0004002', ' 3', '', '2024-01-01'),"
            " (4, '0004003', 3, 4, '2023-12-31 23:59:59'),"
            " (4, '0004004', '3', NULL, NULL),"
            " (5, '-1', '-1', '-', '2024-07-01 00:00:00');"
            "create table t1 (c1 integer, c2);"
            "insert into t1 values (1, 2), (2, '2'), (3, 3), (-2, -1);"
            "create table lib_x2 (a integer, b numeric, c);"
            "insert into lib_x2 values (1, '2', 1), (2, 2, '1'), (3, '-1', '0001'), (-2, 'x', "
            "-5);");
        db_ = Database::open("sqlite:" + path_, {}, {});
    }

    // Every row as "column=value" pairs, NULL marked: through our layer, and through SQLite
    // itself (the statement rewritten as the layer rewrites it).
    std::vector<std::string> ours(const std::string& sql, const std::vector<std::string>& names) {
        // The statement is converted from UTF-8 with g() before it is sent. Every name that SQLite
        // itself reported must be a column of our result.
        auto q = db_->query();
        q->open(g(sql.c_str()));
        std::vector<std::string> rows;
        for (const std::string& name : names)
            EXPECT_TRUE(q->hasColumn(name)) << name;
        while (q->next()) {
            std::string row;
            for (const std::string& name : names)
                row += name + "=" + (q->isNull(name) ? "NULL" : q->text(name)) + ";";
            rows.push_back(row);
        }
        return rows;
    }
    // Opens the file read-only and directly, registers len and the catalogue views as the layer
    // does, and rewrites the statement with false, which keeps len as the registered function.
    // names is filled from the prepared statement's own columns, and ours later reads the same
    // columns.
    std::vector<std::string> literal(const std::string& sql, std::vector<std::string>& names) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        EXPECT_TRUE(sqlitecompat::registerLen(db));
        for (const QString& view : sqlitecompat::catalogueViewStatements())
            EXPECT_EQ(sqlite3_exec(db, view.toUtf8().constData(), nullptr, nullptr, nullptr),
                      SQLITE_OK);
        const std::string text =
            sqlitecompat::rewrite(QString::fromUtf8(sql.c_str()), false).toStdString();
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, text.c_str(), -1, &stmt, nullptr), SQLITE_OK) << text;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            names.push_back(sqlite3_column_name(stmt, i));
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // Text from SQLite passes through g() as well, so both sides compare in the same
                // encoding.
                row += names[size_t(i)] + "=" + (value ? g(value) : "NULL") + ";";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<Catalogue> cat_;
    std::unique_ptr<Database> db_;
};

TEST_F(EmbeddedStatements, ReadsWhatSqliteReads) {
    const char* statements[] = {
        "select tm_code, tm_barcode, tm_place from lib_tiaoma where tm_place in(1,3)"
        " order by tm_barcode",
        "select tm_barcode, tm_mark from lib_tiaoma where tm_mark<'4' order by tm_barcode",
        "select tm_barcode from lib_tiaoma where tm_initdate>='2024-01-01'"
        " and tm_initdate<'2024-07-01' order by tm_barcode",
        "select tm_barcode from lib_tiaoma where tm_initdate>=20240101 order by tm_barcode",
        "select top 2 tm_barcode from lib_tiaoma where tm_code = 4 order by tm_barcode desc",
        "select tm_barcode from lib_tiaoma where len(RTRIM(tm_barcode))=7 order by tm_barcode",
        "select tm_barcode from lib_tiaoma where tm_place=-1 or tm_barcode = '-1'",
        "select bm_code, bm_name from lib_bianma where bm_code>=0 and bm_name<>'三体'"
        " order by bm_code",
        "select t1.c1, t1.c2 from t1 where t1.c2 = 2 or c2 = -1 order by c1",
        "select * from lib_x2 where b=2 or b='-1' order by a",
        "select a, c from lib_x2 where c='1' or c = '0001' or c = 1 order by a",
        "select a from lib_x2 where a > -2 and a between 1 and 3 and b <> 'x' order by 1 desc",
        "select 1, 'x', c1 + 1, count(*) from t1 where c1 <> 5 group by 3 order by 3 limit 3",
        "select count(*) as iC from lib_jieshu where js_barcode in(select tm_barcode from"
        " lib_tiaoma where tm_code=1)",
        "select name from syscolumns where name='TM_PRICE' and id in (select id from sysobjects"
        " where name = 'lib_tiaoma')",
    };
    // literal runs first because it fills names, which ours then needs.
    for (const char* sql : statements) {
        std::vector<std::string> names;
        const std::vector<std::string> expected = literal(sql, names);
        EXPECT_EQ(ours(sql, names), expected) << sql;
    }
}

// A kept row finds its columns by name in any case, the first of two columns of one name, among
// more columns than a small table of names has room for.
TEST_F(EmbeddedStatements, AKeptRowFindsItsColumnsByNameInAnyCase) {
    // Two columns share a name in different case, followed by forty more columns col0 to col39.
    std::string sql = "select 'first' as Dup, 'second' as dUP";
    for (int i = 0; i < 40; ++i)
        sql += ", " + std::to_string(i) + " as col" + std::to_string(i);
    auto q = db_->query();
    q->open(sql);
    ASSERT_TRUE(q->next());
    const Row row = q->row();
    // Either spelling of the duplicate finds the first column, 'first', never the second.
    EXPECT_EQ(row.text("dup"), "first");
    EXPECT_EQ(row.text("DUP"), "first");
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(row.integer("COL" + std::to_string(i)), i);
        EXPECT_EQ(row.integer("col" + std::to_string(i)), i);
    }
    // The empty name, a prefix, col40 (past the last), a longer name and a value rather than a
    // name must all be missing and throw.
    for (const char* missing : {"", "col", "col40", "du", "dupe", "first"}) {
        EXPECT_FALSE(row.hasColumn(missing)) << missing;
        EXPECT_THROW(row.text(missing), DbError) << missing;
    }
}

// The rows of one result keep their texts in blocks they share: texts that fill many blocks,
// one longer than a block and empty ones all stay whole in the rows that are kept, after the
// other rows and the query are gone.
TEST_F(EmbeddedStatements, KeptRowsOfALongResultKeepEveryText) {
    // Row 500 has 100000 characters. Every other row has i % 97 * 20, so multiples of 97 such as 0
    // and 97 get empty text.
    const auto length = [](int i) { return i == 500 ? 100000 : i % 97 * 20; };
    std::vector<Row> kept;
    {
        auto q = db_->query();
        q->open(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < 999) "
            "select i, i || '-' || substr(hex(zeroblob(t)), 1, t) as text "
            "from (select i, case when i = 500 then 100000 else i % 97 * 20 end as t from n)");
        while (q->next()) {
            const Row row = q->row();
            // i % 7 == 3 over 0 to 999 keeps 3, 10, up to 997: 143 rows. 500 % 7 is 3, so the long
            // row is kept.
            if (row.integer("i") % 7 == 3)  // 500 among them
                kept.push_back(row);
        }
    }
    ASSERT_EQ(kept.size(), 143u);
    for (const Row& row : kept) {
        const int i = int(row.integer("i"));
        // hex(zeroblob(t)) gives 2t zero digits and substr cuts them to t, so each text is i, a
        // hyphen and t zeros.
        EXPECT_EQ(row.text("text"), std::to_string(i) + "-" + std::string(length(i), '0')) << i;
    }
}

TEST_F(EmbeddedStatements, QueriesOpenAtTheSameTimeReadOnTheirOwn) {
    const auto copies = [](long long code) {
        return "select tm_barcode from lib_tiaoma where tm_code = " + std::to_string(code) +
               " order by tm_barcode";
    };
    // Two queries on one database: inner is reopened for every row of outer and must not move
    // outer's position.
    auto outer = db_->query();
    auto inner = db_->query();
    outer->open(copies(4));
    std::vector<std::string> seen;
    while (outer->next()) {
        seen.push_back(outer->text("tm_barcode"));
        inner->open(copies(1));
        while (inner->next())
            seen.push_back(inner->text("tm_barcode"));
    }
    const std::vector<std::string> one{"0001001", "0001002  "};
    std::vector<std::string> expected;
    // Title 4's four barcodes in order, each followed by both copies of title 1 from the inner
    // query.
    for (const char* code : {"0004001", "0004002", "0004003", "0004004"}) {
        expected.push_back(code);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(seen, expected);

    // A prepared statement reads on while many others run on another query.
    outer->prepare("select tm_barcode from lib_tiaoma where tm_code = ? order by tm_barcode");
    outer->bind(0, 4LL);
    outer->execute();
    ASSERT_TRUE(outer->next());
    for (int i = 0; i < 100; ++i) {
        inner->open("select tm_code as c" + std::to_string(i) +
                    " from lib_tiaoma where tm_code=" + std::to_string(i % 5));
        while (inner->next())
            EXPECT_EQ(inner->integer("c" + std::to_string(i)), i % 5);
    }
    ASSERT_TRUE(outer->next());
    EXPECT_EQ(outer->text("tm_barcode"), "0004002");
    inner->open(copies(3));
    ASSERT_TRUE(inner->next());
    EXPECT_EQ(inner->text("tm_barcode"), g("壹贰34567"));
}

TEST_F(EmbeddedStatements, APreparedStatementFollowsSchemaChangesByAnotherProgram) {
    auto q = db_->query();
    q->prepare("select * from lib_x2 where a = ?");
    // Binds a, runs the prepared statement and reports whether a row came back, leaving the query
    // on that row.
    const auto row = [&q](long long a) {
        q->bind(0, a);
        q->execute();
        return q->next();
    };
    ASSERT_TRUE(row(1));
    EXPECT_FALSE(q->hasColumn("d"));
    // Closing releases the result so that the other connection in cat_ can alter the table.
    q->close();

    cat_->exec("alter table lib_x2 add column d; update lib_x2 set d = 'new';");
    // The same prepared statement now sees the added column d, which was filled with 'new'.
    ASSERT_TRUE(row(2));
    EXPECT_EQ(q->text("d"), "new");
    EXPECT_EQ(q->integer("a"), 2);
    q->close();  // an open result keeps its read lock, as on every connection

    cat_->exec("drop table lib_x2");
    try {
        row(3);
        FAIL() << "no error";
    } catch (const DbError& error) {
        // After the table is dropped, the error is exactly SQLite's text. The failed run leaves no
        // row to read: next() is false and text throws.
        EXPECT_EQ(std::string(error.what()), "no such table: lib_x2");
    }
    EXPECT_FALSE(q->next());
    EXPECT_THROW(q->text("a"), DbError);

    // The table is recreated with other columns. The statement picks up e and no longer has b.
    cat_->exec("create table lib_x2 (a, e); insert into lib_x2 values (3, 'back');");
    ASSERT_TRUE(row(3));
    EXPECT_EQ(q->text("e"), "back");
    EXPECT_FALSE(q->hasColumn("b"));
}

TEST_F(EmbeddedStatements, WhatSqliteCannotRunFailsWithItsText) {
    auto q = db_->query();
    // Each statement SQLite rejects must fail with a message containing the given text: several
    // statements, cut input, an unknown column, or only a comment.
    const std::pair<const char*, const char*> cases[] = {
        {"select a from lib_x2 where a = 1; select 2", "Unable to execute multiple statements"},
        {"select a from lib_x2 where a = 1 and", "incomplete input"},
        {"select missing from lib_x2 where a = 1", "no such column: missing"},
        {"  -- nothing but a comment", "No query"},
    };
    for (const auto& [sql, text] : cases) {
        try {
            q->open(sql);
            FAIL() << sql;
        } catch (const DbError& error) {
            EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
        }
    }
    // After four failures the same query still runs a valid statement and returns its row.
    q->open("select a from lib_x2 where a = 1");
    EXPECT_TRUE(q->next());
}

}  // namespace
