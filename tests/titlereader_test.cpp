// The titles of a run read in batches give what the statements per title give, on real SQLite
// catalogues through the embedded engine and through ODBC: the same first rows, copies in the
// same order under the same conditions, the same stored MARC texts and usage counts, for
// every batch size, in the order of the selection, with a handful of statements per batch.

#include "marc/titlereader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "common/sqltext.h"
#include "db/database.h"
#include "support/catalogue.h"
#include "support/generator.h"
#include "support/hostile.h"
#include "support/odbcconfig.h"
#include "support/qtapp.h"

namespace {

// The named columns of a row as "name=value;", NULL marked.
std::string describe(const Row& row, const std::vector<std::string>& columns) {
    std::string out;
    for (const std::string& column : columns)
        out += column + "=" + (row.isNull(column) ? "NULL" : row.text(column)) + ";";
    return out;
}

std::string describe(const Row& row) {
    return describe(row, row.columns());
}

// The catalogue's own columns (what a batch reads besides them, the usage counts, is compared
// on its own); the shared catalogue's stored MARC text only when the run reads it.
std::string describeCatalogueRow(const Row& row, bool otherMarc = true) {
    std::vector<std::string> columns;
    for (const std::string& column : row.columns()) {
        if (column.starts_with("bm_") && (otherMarc || column != "bm_othermarc"))
            columns.push_back(column);
    }
    return describe(row, columns);
}

// What one title gives, as text.
struct Seen {
    std::string row = "none";
    std::vector<std::string> copies;
    std::string storedMarc = "none";
    std::string usage;

    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    out << "row " << seen.row << "\n";
    for (const std::string& copy : seen.copies)
        out << "copy " << copy << "\n";
    return out << "marc " << seen.storedMarc << "\nusage " << seen.usage;
}

std::string usageText(const UsageCounts& usage) {
    return std::to_string(usage.loans) + "/" + std::to_string(usage.reservations) + "/" +
           std::to_string(usage.recommendations());
}

// The statements a title cost before it was read in batches: the reference.
Seen perTitle(Database& db, const TitleSources& sources, long long code) {
    const std::string title = std::to_string(code);
    auto q = db.query();
    Seen seen;
    q->open(std::string("select top 1 * from ") +
            (sources.sharedCatalogue ? "lib_freebm" : "lib_bianma") + " where bm_code=" + title);
    std::string bookId;
    if (q->next()) {
        seen.row = describeCatalogueRow(q->row(), sources.otherMarc);
        bookId = q->text("bm_bookid");
    }
    if (sources.copies) {
        std::string columns = "select tm_code";
        for (const std::string& column : sources.copyColumns)
            columns += "," + column;
        std::vector<std::string> lines{columns, "from lib_tiaoma ", "where tm_code = " + title};
        lines.insert(lines.end(), sources.copyConditions.begin(), sources.copyConditions.end());
        lines.emplace_back("order by tm_barcode");
        q->open(lines);
        while (q->next())
            seen.copies.push_back(describe(q->row()));
    }
    if (sources.storedMarc) {
        q->open("select * from lib_marc_data where md_code=" + title);
        if (q->next())
            seen.storedMarc = describe(q->row());
    }
    // A title without a catalogue row has no record, so its counts are never used.
    if (sources.usageCounts && seen.row != "none") {
        const auto count = [&](const std::string& sql) {
            q->open(sql);
            return q->next() ? q->integer("iC") : 0;
        };
        const long long loans = count(
            "select count(*) as iC from lib_jieshu where js_barcode in(select tm_barcode from "
            "lib_tiaoma where tm_code=" +
            title + ")");
        const long long reservations =
            count("select count(*) as iC from lib_yuyue where yy_code=" + title);
        long long recommendations =
            count("select count(*) as iC from lib_goodbooksave where gs_code=" + title);
        if (!bookId.empty()) {
            recommendations +=
                count("select sum(bt_price) as iC from lib_booktuigou where bt_bookid='" +
                      sqlQuoted(bookId) + "'");
        }
        seen.usage = std::to_string(loans) + "/" + std::to_string(reservations) + "/" +
                     std::to_string(recommendations);
    }
    return seen;
}

struct Read {
    std::vector<long long> codes;
    std::vector<Seen> titles;
    long statements = 0;
};

Read inBatches(Database& db, const TitleSources& sources, const std::vector<long long>& codes,
               std::size_t batchSize) {
    Read read;
    const long before = db.statementsExecuted();
    TitleReader reader(db, sources, codes, batchSize);
    EXPECT_EQ(reader.size(), codes.size());
    while (const std::optional<SelectedTitle> title = reader.next()) {
        read.codes.push_back(title->code);
        Seen seen;
        const TitleData& data = *title->data;
        if (data.row)
            seen.row = describeCatalogueRow(*data.row);
        for (const Row& copy : data.copies)
            seen.copies.push_back(describe(copy));
        if (data.storedMarc)
            seen.storedMarc = describe(*data.storedMarc);
        if (sources.usageCounts && data.row)
            seen.usage = usageText(data.usage);
        read.titles.push_back(std::move(seen));
    }
    EXPECT_FALSE(reader.next());
    read.statements = db.statementsExecuted() - before;
    return read;
}

enum class Source { Embedded, Odbc };

QTemporaryDir* folder = nullptr;

class TitleBatches : public testing::TestWithParam<Source> {
  public:
    static void SetUpTestSuite() {
        ensureCoreApplication();
        folder = new QTemporaryDir;
        GeneratorOptions generated;
        generated.titles = 240;
        generated.sharedTitles = 40;
        generated.marcEdit = true;
        generateCatalogue(path("generated.db"), generated);
        buildHostileCatalogue(path("hostile.db"));
        Catalogue awkward(path("awkward.db"));
        fillAwkward(awkward);
        OdbcConfig(folder->path(), {{"LibGenerated", QString::fromStdString(path("generated.db"))},
                                    {"LibHostile", QString::fromStdString(path("hostile.db"))},
                                    {"LibAwkward", QString::fromStdString(path("awkward.db"))}});
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static std::string path(const char* name) { return folder->filePath(name).toStdString(); }

    // Rows that make the first-row, ordering, counting and matching rules matter.
    static void fillAwkward(Catalogue& cat) {
        cat.exec(
            "insert into lib_bianma (bm_code, bm_bookid, bm_name) values"
            " (1, 'B1', '一'), (2, 'B1', '二'), (3, 'b1 ', '三'), (4, '', '四'), (5, NULL, '五'),"
            " (6, 'O''Neil', '六');"
            // Copies with equal barcodes in one title and one barcode in two titles.
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate) values"
            " (1, 'X2', '1', '0', '2024-01-01'), (1, 'X1', '2', '0', NULL), (1, 'X1', '3', '5', "
            "NULL),"
            " (2, 'X1', '1', '0', NULL), (2, NULL, '1', '0', NULL), (3, 'Y1', '1', '0', NULL),"
            " (NULL, 'X1', '1', '0', NULL), (7.0, 'Z1', '1', '0', NULL), (7.5, 'Z2', '1', '0', "
            "NULL);"
            "insert into lib_jieshu values ('X1'), ('X1'), ('X2'), ('Y1 '), (NULL), ('Z1');"
            "insert into lib_yuyue values (1), (1), (2), ('2'), (NULL), (7);"
            "insert into lib_goodbooksave values (3), (3), (3), (6);"
            "insert into lib_booktuigou values ('B1', 2.5), ('B1', 1.0), ('b1', 4.0),"
            " ('b1 ', 0.5), ('O''Neil', 1.5), ('', 9.0), (NULL, 9.0);"
            // Two stored texts for one title: the first counts.
            "insert into lib_marc_data values (1, 'first'), (1, 'second'), (3, NULL), (9, 'x');");
    }

  protected:
    std::unique_ptr<Database> open(const char* name) {
        if (GetParam() == Source::Embedded)
            return Database::open(QString::fromStdString("sqlite:" + path(name)), {}, {});
        const std::string dsn = std::string(name) == "generated.db" ? "LibGenerated"
                                : std::string(name) == "hostile.db" ? "LibHostile"
                                                                    : "LibAwkward";
        return Database::open(QString::fromStdString(dsn), {}, {});
    }

    // Every title the same in batches of every size as per title, in the order of the
    // selection; returns the statements of the default batch size.
    long expectSameAsPerTitle(Database& db, const TitleSources& sources,
                              const std::vector<long long>& codes) {
        std::vector<Seen> expected;
        for (long long code : codes)
            expected.push_back(perTitle(db, sources, code));
        long statements = 0;
        for (const std::size_t batchSize :
             {std::size_t(1), std::size_t(7), TitleReader::kBatchSize}) {
            SCOPED_TRACE("batches of " + std::to_string(batchSize));
            const Read read = inBatches(db, sources, codes, batchSize);
            EXPECT_EQ(read.codes, codes);
            EXPECT_EQ(read.titles.size(), expected.size());
            for (std::size_t i = 0; i < std::min(read.titles.size(), expected.size()); ++i)
                EXPECT_EQ(read.titles[i], expected[i]) << "title " << codes[i];
            statements = read.statements;
        }
        return statements;
    }
};

// All codes of a catalogue in a shuffled order, with codes selected twice and codes that are
// not (or no longer) there.
std::vector<long long> selection(Database& db, const char* table) {
    std::vector<long long> codes;
    auto q = db.query();
    q->open(std::string("select bm_code from ") + table);
    while (q->next())
        codes.push_back(q->integer("bm_code"));
    std::mt19937 random(7);
    std::shuffle(codes.begin(), codes.end(), random);
    const std::size_t some = std::min<std::size_t>(codes.size(), 5);
    codes.insert(codes.begin() + long(codes.size() / 2), codes.begin(), codes.begin() + long(some));
    codes.push_back(codes.front());
    for (long long missing : {0LL, -4LL, 999999LL})
        codes.insert(codes.begin() + long(codes.size() / 3), missing);
    return codes;
}

TitleSources holdings(std::vector<std::string> conditions) {
    TitleSources sources;
    sources.copies = true;
    sources.copyColumns = {"tm_barcode", "tm_place",   "tm_initdate",
                           "tm_price",   "tm_cengjia", "tm_dianzi_id"};
    sources.copyConditions = std::move(conditions);
    sources.storedMarc = true;
    sources.usageCounts = true;
    return sources;
}

TEST_P(TitleBatches, GeneratedCatalogueAsPerTitle) {
    auto db = open("generated.db");
    const std::vector<long long> codes = selection(*db, "lib_bianma");
    ASSERT_GT(codes.size(), 240u);

    const long all =
        expectSameAsPerTitle(*db, holdings({" and tm_place in(1,3)", " and tm_mark<'4'"}), codes);
    // Three statements for the one batch: catalogue rows with the usage counts, copies, stored
    // texts.
    EXPECT_EQ(all, 3);

    TitleSources sheet;
    sheet.copies = true;
    sheet.copyColumns = {"tm_barcode", "tm_place"};
    EXPECT_EQ(expectSameAsPerTitle(*db, sheet, codes), 2);

    expectSameAsPerTitle(
        *db,
        holdings({"  and tm_initdate>='2015-01-01' ", "  and tm_initdate<'2021-01-01'",
                  " and tm_barcode>='0000000100'", " and tm_barcode<='0000000900'",
                  " and len(RTRIM(tm_barcode))=10"}),
        codes);

    TitleSources shared;
    shared.sharedCatalogue = true;
    EXPECT_EQ(expectSameAsPerTitle(*db, shared, selection(*db, "lib_freebm")), 1);
}

TEST_P(TitleBatches, HostileCatalogueAsPerTitle) {
    auto db = open("hostile.db");
    const std::vector<long long> codes = selection(*db, "lib_bianma");
    expectSameAsPerTitle(*db, holdings({}), codes);
    expectSameAsPerTitle(
        *db, holdings({" and tm_mark<'4'", " and tm_barcode>='''A'", " and tm_barcode<='z'''"}),
        codes);
    TitleSources shared;
    shared.sharedCatalogue = true;
    expectSameAsPerTitle(*db, shared, selection(*db, "lib_freebm"));
}

TEST_P(TitleBatches, AwkwardRowsAsPerTitle) {
    auto db = open("awkward.db");
    const std::vector<long long> codes{1, 2, 3, 4, 5, 6, 7, 8, 1, 3};
    expectSameAsPerTitle(*db, holdings({}), codes);
    expectSameAsPerTitle(*db, holdings({" and tm_mark<'4'"}), codes);

    // What the reference statements say, spelled out.
    const Read read = inBatches(*db, holdings({}), codes, TitleReader::kBatchSize);
    ASSERT_EQ(read.titles.size(), codes.size());
    // Loans: X1 twice and X2 for title 1 (its two X1 copies count a loan once), X1 twice for
    // title 2 as well; "Y1 " is no "Y1" to SQLite. Refunds: B1 3.5 rounds to 4; "b1 " 0.5 to 0.
    EXPECT_EQ(read.titles[0].usage, "3/2/4");
    EXPECT_EQ(read.titles[1].usage, "2/2/4");
    EXPECT_EQ(read.titles[2].usage, "0/0/3");
    EXPECT_EQ(read.titles[3].usage, "0/0/0");  // an empty book id is not looked up
    EXPECT_EQ(read.titles[5].usage, "0/0/3");  // 1.5 rounds to the even 2, plus one saved
    EXPECT_EQ(read.titles[6].row, "none");
    EXPECT_EQ(read.titles[6].copies.size(), 1u);  // the copy whose title code is 7.0
    EXPECT_EQ(read.titles[0].storedMarc.find("md_data=first;") != std::string::npos, true);
    EXPECT_EQ(read.titles[0].copies.size(), 3u);
}

TEST_P(TitleBatches, StatementsPerBatchAndTheirSize) {
    auto db = open("generated.db");
    std::vector<long long> codes = selection(*db, "lib_bianma");
    const std::size_t titles = codes.size();
    const TitleSources sources = holdings({});
    for (const std::size_t batchSize : {std::size_t(1), std::size_t(10), std::size_t(100)}) {
        const Read read = inBatches(*db, sources, codes, batchSize);
        const long batches = long((titles + batchSize - 1) / batchSize);
        // Catalogue rows with their usage counts, copies, stored texts.
        EXPECT_EQ(read.statements, 3 * batches) << batchSize;
    }
}

TEST_P(TitleBatches, AStatementThatFailsStopsTheReadingWithTheDatabasesText) {
    auto db = open("generated.db");
    TitleSources sources = holdings({" and tm_nothing=1"});
    TitleReader reader(*db, sources, {1, 2, 3});
    try {
        reader.next();
        FAIL() << "no error";
    } catch (const DbError& error) {
        EXPECT_NE(std::string(error.what()).find("tm_nothing"), std::string::npos) << error.what();
    }
}

TEST_P(TitleBatches, NothingSelectedSendsNothing) {
    auto db = open("generated.db");
    const Read read = inBatches(*db, holdings({}), {}, TitleReader::kBatchSize);
    EXPECT_TRUE(read.titles.empty());
    EXPECT_EQ(read.statements, 0);
}

INSTANTIATE_TEST_SUITE_P(Sources, TitleBatches, testing::Values(Source::Embedded, Source::Odbc),
                         [](const testing::TestParamInfo<Source>& info) {
                             return info.param == Source::Embedded ? "Embedded" : "Odbc";
                         });

}  // namespace
