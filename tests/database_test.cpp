// The database layer on real SQLite catalogues: the embedded engine and the same catalogues
// through unixODBC (a data-source name and a connection string), with the suite's SQL Server
// statements sent as the system builds them.

#include "db/database.h"
#include "db/sqlitecompat.h"

#include "common/gbk.h"
#include "common/textdate.h"
#include "support/catalogue.h"
#include "support/generator.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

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

enum class Source { Embedded, OdbcDsn, OdbcConnectionString };

struct Files {
    QTemporaryDir dir;
    QString full;  // the sample catalogue
    QString lean;  // lib_tiaoma without tm_price, tm_cengjia, tm_dianzi_id
    QString broken;
};

Files* files = nullptr;

class DatabaseContract : public testing::TestWithParam<Source> {
  public:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        files = new Files;
        files->full = files->dir.filePath("full.db");
        files->lean = files->dir.filePath("lean.db");
        Catalogue full(files->full.toStdString());
        fillSample(full);
        SchemaOptions leanOptions;
        leanOptions.tmPrice = leanOptions.tmCengjia = leanOptions.tmDianziId = false;
        Catalogue lean(files->lean.toStdString(), leanOptions);
        OdbcConfig(files->dir.path(), {{"LibFull", files->full}, {"LibLean", files->lean}});
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }

  protected:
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
        auto q = db.query();
        q->open(sql);
        std::vector<std::string> values;
        while (q->next())
            values.push_back(q->text(name));
        return values;
    }
};

TEST_P(DatabaseContract, SelectTopOneReadsTheFirstRowOnly) {
    auto db = open();
    EXPECT_EQ(column(*db, "select top 1 * from lib_bianma where bm_code=1", "bm_bookid"),
              std::vector<std::string>{"7-5366-9293-0"});
    EXPECT_EQ(column(*db, "select top 1 re_school from lib_regs", "re_school"),
              std::vector<std::string>{g("  某某大学图书馆 ")});
    // The top applies to the ordered result, so the limit has to follow the order by.
    EXPECT_EQ(column(*db, "select top 2 tm_barcode from lib_tiaoma order by tm_barcode desc",
                     "tm_barcode"),
              (std::vector<std::string>{g("壹贰34567"), "00020"}));
}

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
    EXPECT_TRUE(q->hasColumn("bm_summaary"));
    EXPECT_FALSE(q->hasColumn("bm_nothing"));
    EXPECT_THROW(q->text("bm_nothing"), DbError);
    EXPECT_FALSE(q->next());
}

TEST_P(DatabaseContract, ReadsTextNumbersAndDatesAsStored) {
    auto db = open();
    auto q = db->query();
    q->open(std::vector<std::string>{"select bm_code, bm_name, bm_price, bm_date, bm_author",
                                     "from lib_bianma", "where bm_code>=0", "order by bm_code"});
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("bm_name"), g("三体"));
    EXPECT_EQ(q->number("bm_price"), 25.5);
    EXPECT_EQ(q->dateTime("bm_date"), QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    EXPECT_EQ(q->text("bm_code"), "1");
    ASSERT_TRUE(q->next());
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("bm_name"), g("第三本  "));  // as read, not trimmed
    EXPECT_EQ(q->text("bm_author"), g("（美）约翰·史密斯著"));
    EXPECT_EQ(q->number("bm_price"), 12.0);
    EXPECT_EQ(q->dateTime("bm_date"), QDateTime(QDate(2024, 6, 30), QTime(0, 0)));
    EXPECT_FALSE(q->next());
}

TEST_P(DatabaseContract, LenCountsCharactersWithoutTrailingBlanks) {
    auto db = open();
    EXPECT_EQ(column(*db,
                     "select tm_barcode from lib_tiaoma where len(RTRIM(tm_barcode))=7"
                     " order by tm_barcode",
                     "tm_barcode"),
              (std::vector<std::string>{"0001001", "0001002  ", g("壹贰34567")}));
    EXPECT_EQ(column(*db, "select len(tm_barcode) as n from lib_tiaoma where tm_code=2", "n"),
              std::vector<std::string>{"5"});
    // A "len(" inside a literal is data, not a call.
    EXPECT_EQ(column(*db, "select 'len(x) top 1' as t", "t"),
              std::vector<std::string>{"len(x) top 1"});
}

TEST_P(DatabaseContract, ColumnProbesAnswerAsOnSqlServer) {
    const std::string probe =
        "select name from syscolumns where name='%1' and id in (select id from sysobjects where "
        "name = 'lib_tiaoma')";
    auto probeFor = [&](Database& db, const char* name) {
        auto q = db.query();
        q->open(QString::fromStdString(probe).arg(name).toStdString());
        return q->next();
    };
    auto full = open();
    EXPECT_TRUE(probeFor(*full, "tm_price"));
    EXPECT_TRUE(probeFor(*full, "tm_dianzi_id"));
    EXPECT_FALSE(probeFor(*full, "tm_nothing"));
    EXPECT_FALSE(probeFor(*full, "bm_name"));  // a column of another table
    auto lean = open(true);
    EXPECT_FALSE(probeFor(*lean, "tm_price"));
    EXPECT_FALSE(probeFor(*lean, "tm_cengjia"));
    EXPECT_TRUE(probeFor(*lean, "tm_barcode"));
}

TEST_P(DatabaseContract, TheSelectionStatementSelectsWhatItSays) {
    // Stores 1 and 3, normal copies, registered in the first half of 2024, barcodes with
    // their length condition, categories A, B or I, with a book id.
    auto db = open();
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
    EXPECT_EQ(column(*db,
                     "select bm_code from lib_bianma where bm_date>='2024-06-30' and "
                     "bm_date<'2024-07-01'",
                     "bm_code"),
              std::vector<std::string>{"3"});
}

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
    EXPECT_THROW(q->integer("iC"), DbError);
}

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

TEST_P(DatabaseContract, TheCatalogueIsOnlyRead) {
    auto db = open();
    auto q = db->query();
    EXPECT_THROW(q->open("insert into lib_regs values ('x')"), DbError);
    EXPECT_THROW(q->open("delete from lib_regs"), DbError);
    q->open("select count(*) as iC from lib_regs");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->integer("iC"), 1);
}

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

class EmbeddedDatabase : public testing::Test {
  protected:
    void SetUp() override { ensureCoreApplication(); }
    QTemporaryDir dir;
};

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
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_THROW(Database::open("sqlite:" + path, {}, {}), DbError);
}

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
    b.reset();
    second.reset();
    ASSERT_TRUE(a->next());
    EXPECT_EQ(a->text("tm_barcode"), "0001002  ");
}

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
    }
}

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

    auto db = Database::open("sqlite:" + QString::fromStdString(first), {}, {});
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
    q->open("select cs_canusemarcedit from lib_canshub");
    ASSERT_TRUE(q->next());
    EXPECT_EQ(q->text("cs_canusemarcedit"), "1");
    q->open("select top 1 * from lib_marc_data order by md_code");
    ASSERT_TRUE(q->next());
    const std::string stored = q->text("md_data");
    EXPECT_NE(stored.find(g("010a978-7-")), std::string::npos) << stored;
    EXPECT_NE(stored.find("200 "), std::string::npos) << stored;
    q->open("select top 1 * from lib_bianma where bm_code=1");
    ASSERT_TRUE(q->next());
    EXPECT_FALSE(q->text("bm_name").empty());
    EXPECT_TRUE(q->dateTime("bm_date").date().year() >= 2010);

    // The same options give the same catalogue; another seed gives another.
    const std::string again = dir.filePath("b.db").toStdString();
    const std::string other = dir.filePath("c.db").toStdString();
    generateCatalogue(again, options);
    options.seed = 2;
    generateCatalogue(other, options);
    auto bytes = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(first), bytes(again));
    EXPECT_NE(bytes(first), bytes(other));
}

}  // namespace
