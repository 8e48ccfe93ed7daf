// The conditions on copies and what a run reads of each title, on a real SQLite catalogue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "marc/copyfilter.h"
#include "marc/titlereader.h"
#include "support/catalogue.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;

namespace {

// Turns UTF-8 test text into GBK bytes, the form in which expected barcodes and SQL conditions are
// compared.
std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// Copies of title 1 under a copy filter.
class CopyFilterTest : public ::testing::Test {
  protected:
    // Makes sure a core application exists once for the suite, before any fixture opens the
    // database.
    static void SetUpTestSuite() { ensureCoreApplication(); }

    // Members start in declaration order: dir_ first, then catalogue_ builds the SQLite file in
    // it, then db_ opens that file with empty user and password. Reordering the members would use
    // the folder before it exists.
    CopyFilterTest()
        : catalogue_(dir_.filePath("lib.db").toStdString()),
          db_(Database::open("sqlite:" + dir_.filePath("lib.db"), "", "")) {}

    // Adds a copy of title 1 (tm_code 1). The defaults give store "01", a registration on
    // 2024-03-01 and mark "0". Values are bound as ?1 to ?4, so quotes in a barcode need no
    // escaping here.
    void addCopy(const std::string& barcode, const std::string& place = "01",
                 const std::string& date = "2024-03-01 00:00:00", const std::string& mark = "0") {
        catalogue_.execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
            " values (1, ?1, ?2, ?3, ?4)",
            {barcode, place, date, mark});
    }

    // The barcodes a MARC run and a spreadsheet run read for the title, in their order.
    std::vector<std::string> selectedBarcodes() {
        // Both run kinds must pick the same copies in the same order; the check runs on every
        // call, so each test covers both.
        const std::vector<std::string> holdings = barcodes(ExportMode::Marc);
        EXPECT_EQ(barcodes(ExportMode::Sheet), holdings);
        return holdings;
    }

    // Each run copies options; filter is a reference into options.copies, so conditions set
    // through filter apply to every later selectedBarcodes call.
    ExportOptions options;
    CopyFilter& filter = options.copies;

  private:
    // Sets the mode on a copy of the options, builds the title sources for it and reads title 1.
    // next() is dereferenced without a check, so title 1 must exist.
    std::vector<std::string> barcodes(ExportMode mode) {
        ExportOptions read = options;
        read.mode = mode;
        TitleReader reader(*db_, titleSources(read), {1});
        std::vector<std::string> out;
        for (const Row& copy : reader.next()->data->copies)
            out.push_back(copy.text("tm_barcode"));
        return out;
    }

    QTemporaryDir dir_;
    Catalogue catalogue_;
    std::unique_ptr<Database> db_;
};

// The end day counts up to 23:59:59: the range 2 March to 2 March selects A2 and A3 but not A1 (1
// March) or A4 (midnight on 3 March).
TEST_F(CopyFilterTest, RegistrationDatesIncludeTheEndDay) {
    addCopy("A1", "01", "2024-03-01 23:59:59");
    addCopy("A2", "01", "2024-03-02 00:00:00");
    addCopy("A3", "01", "2024-03-02 23:59:59");
    addCopy("A4", "01", "2024-03-03 00:00:00");
    filter.registered = CopyFilter::DateRange{QDate(2024, 3, 2), QDate(2024, 3, 2)};
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A2", "A3"));
}

// Without conditions, copies come in barcode text order ("A0005" before "A001"). Stores {1,3} drop
// A002; normalOnly drops A003, whose mark is "4"; length 3 keeps only "A04  ", and length 4 keeps
// only A001.
TEST_F(CopyFilterTest, StoresMarksAndBarcodeLength) {
    addCopy("A001", "1");
    addCopy("A002", "2");
    addCopy("A003", "3", "2024-03-01", "4");
    addCopy("A04  ", "3");
    addCopy("A0005", "3");
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A0005", "A001", "A002", "A003", "A04  "));
    filter.storeIds = {1, 3};
    filter.normalOnly = true;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A0005", "A001", "A04  "));
    filter.barcodeLength = 3;  // trailing blanks do not count
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A04  "));
    filter.barcodeLength = 4;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A001"));
}

// Lengths count characters, as the server's len() does: a Chinese character is one.
TEST_F(CopyFilterTest, BarcodeLengthCountsCharacters) {
    addCopy("甲01");
    addCopy("A001");
    filter.barcodeLength = 3;
    // "甲01" is three characters, though four bytes in GBK, so it alone passes length 3; A001 has
    // four.
    EXPECT_THAT(selectedBarcodes(), ElementsAre(g("甲01")));
}

// A quote in a bound is doubled in the SQL text, so A'0 to A'9 selects A'5 and A'55 but not B'5.
// Range length 3 drops A'55, and length 0 adds no length condition.
TEST_F(CopyFilterTest, BarcodeBoundWithAQuoteSelects) {
    addCopy("A'5");
    addCopy("A'55");
    addCopy("B'5");
    filter.barcodes = CopyFilter::BarcodeRange{"A'0", "A'9", 3};
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A'5"));
    filter.barcodes->length = 0;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A'5", "A'55"));
}

TEST(TitleSources, FollowTheOptions) {
    ExportOptions defaults;
    defaults.copies.normalOnly = true;
    const TitleSources marc = titleSources(defaults);
    EXPECT_FALSE(marc.sharedCatalogue);
    EXPECT_TRUE(marc.copies);
    EXPECT_THAT(marc.copyColumns, ElementsAre("tm_barcode", "tm_place", "tm_initdate"));
    EXPECT_THAT(marc.copyConditions, ElementsAre(" and tm_mark<'4'"));
    EXPECT_FALSE(marc.storedMarc);
    EXPECT_FALSE(marc.usageCounts);

    ExportOptions sheet = defaults;
    sheet.mode = ExportMode::Sheet;
    sheet.mainCatalogue = false;  // the spreadsheet always lists the main catalogue
    sheet.marcEditing = sheet.usageCounts = true;
    const TitleSources lines = titleSources(sheet);
    // The spreadsheet ignores mainCatalogue false and reads no registration date; stored MARC and
    // usage counts stay off even when marcEditing and usageCounts are set.
    EXPECT_FALSE(lines.sharedCatalogue);
    EXPECT_THAT(lines.copyColumns, ElementsAre("tm_barcode", "tm_place"));
    EXPECT_THAT(lines.copyConditions, ElementsAre(" and tm_mark<'4'"));
    EXPECT_FALSE(lines.storedMarc);
    EXPECT_FALSE(lines.usageCounts);

    ExportOptions options;
    options.hasTmPrice = options.hasTmCengjia = options.hasTmDianziId = true;
    options.copyPrices = options.marcEditing = options.usageCounts = true;
    // The range's own length 3 and the filter's length 7 each add a len() condition, so both apply
    // at once. The end date 29 February becomes "< 2024-03-01", the following day.
    options.copies = {{1, 3},
                      true,
                      CopyFilter::DateRange{QDate(2024, 1, 1), QDate(2024, 2, 29)},
                      CopyFilter::BarcodeRange{g("甲'1"), "Z9", 3},
                      7};
    const TitleSources all = titleSources(options);
    EXPECT_THAT(all.copyColumns, ElementsAre("tm_barcode", "tm_place", "tm_initdate", "tm_price",
                                             "tm_cengjia", "tm_dianzi_id"));
    EXPECT_THAT(all.copyConditions,
                ElementsAre(" and tm_place in(1,3)", " and tm_mark<'4'",
                            " and tm_initdate>='2024-01-01'", " and tm_initdate<'2024-03-01'",
                            " and tm_barcode>='" + g("甲''1") + "'", " and tm_barcode<='Z9'",
                            " and len(RTRIM(tm_barcode))=3", " and len(RTRIM(tm_barcode))=7"));
    EXPECT_TRUE(all.storedMarc);
    EXPECT_TRUE(all.usageCounts);

    // The purchase price is read only when wanted; no holdings, no copies and no counts.
    options.copyPrices = false;
    // With copyPrices off, tm_price is left out, so tm_cengjia moves up to index 3.
    EXPECT_EQ(titleSources(options).copyColumns[3], "tm_cengjia");
    options.holdings = false;
    EXPECT_FALSE(titleSources(options).copies);
    EXPECT_FALSE(titleSources(options).usageCounts);
    EXPECT_TRUE(titleSources(options).storedMarc);
    // The shared catalogue: its own rows and stored texts, nothing else.
    options.holdings = true;
    options.mainCatalogue = false;
    const TitleSources shared = titleSources(options);
    EXPECT_TRUE(shared.sharedCatalogue);
    // With the main catalogue off, copies, stored MARC and usage counts are all off, even with
    // holdings, marcEditing and usageCounts on.
    EXPECT_FALSE(shared.copies || shared.storedMarc || shared.usageCounts);
}

}  // namespace
