// The statements that read a title's copies, and the copies the export options let through,
// on a real SQLite catalogue.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "export/exportform.h"
#include "marc/copyfilter.h"
#include "support/catalogue.h"
#include "support/qtapp.h"

using ::testing::ElementsAre;

namespace {

std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// Copies of title 1 under the export options (main catalogue, holdings ticked).
class CopyFilterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    CopyFilterTest()
        : catalogue_(dir_.filePath("lib.db").toStdString()),
          db_(Database::open("sqlite:" + dir_.filePath("lib.db"), "", "")),
          query_(db_->query()) {}

    void addCopy(const std::string& barcode, const std::string& place = "01",
                 const std::string& date = "2024-03-01 00:00:00", const std::string& mark = "0") {
        catalogue_.execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
            " values (1, ?1, ?2, ?3, ?4)",
            {barcode, place, date, mark});
    }

    // The barcodes both statements select, in their order.
    std::vector<std::string> selectedBarcodes() {
        const std::vector<std::string> holdings =
            barcodes(holdingsCopyStatement(form, storeIds, 1));
        EXPECT_EQ(barcodes(sheetCopyStatement(form, storeIds, 1)), holdings);
        return holdings;
    }

    ExportForm form;
    std::string storeIds;

  private:
    std::vector<std::string> barcodes(const std::vector<std::string>& statement) {
        std::vector<std::string> out;
        query_->open(statement);
        while (query_->next())
            out.push_back(query_->text("tm_barcode"));
        query_->close();
        return out;
    }

    QTemporaryDir dir_;
    Catalogue catalogue_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Query> query_;
};

TEST_F(CopyFilterTest, RegistrationDatesIncludeTheEndDay) {
    addCopy("A1", "01", "2024-03-01 23:59:59");
    addCopy("A2", "01", "2024-03-02 00:00:00");
    addCopy("A3", "01", "2024-03-02 23:59:59");
    addCopy("A4", "01", "2024-03-03 00:00:00");
    form.ckAll.ticked = false;
    form.rbInitDate.shown = true;
    form.dtBegin.value = QDateTime(QDate(2024, 3, 2), QTime(15, 0));
    form.dtEnd.value = QDateTime(QDate(2024, 3, 2), QTime(9, 0));
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A2", "A3"));

    // Only while the date basis is the copies' registration date.
    form.rbInitDate.shown = false;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A1", "A2", "A3", "A4"));
}

TEST_F(CopyFilterTest, StoresMarksAndBarcodeLength) {
    addCopy("A001", "1");
    addCopy("A002", "2");
    addCopy("A003", "3", "2024-03-01", "4");
    addCopy("A04  ", "3");
    addCopy("A0005", "3");
    storeIds = "1,3";
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A0005", "A001", "A04  "));

    // The length group: index 0 is every length, whatever cbLen says.
    form.grpBar.shown = true;
    form.cbLen.ticked = true;
    form.cbOnlyLen.selectedIndex = 0;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A0005", "A001", "A04  "));
    form.cbOnlyLen.selectedIndex = 3;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A04  "));
    form.cbOnlyLen.selectedIndex = 4;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A001"));

    // Without holdings ticked every copy counts.
    form.cbTiaoma.ticked = false;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A0005", "A001", "A002", "A003", "A04  "));
}

TEST_F(CopyFilterTest, BarcodeBoundWithAQuoteSelects) {
    addCopy("A'5");
    addCopy("A'55");
    addCopy("B'5");
    form.cbBarAll.ticked = false;
    form.cbBarLen.ticked = true;
    form.edBarBegin.caption = QStringLiteral("A'0");
    form.edBarEnd.caption = QStringLiteral("A'9");
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A'5"));
    form.cbBarLen.ticked = false;
    EXPECT_THAT(selectedBarcodes(), ElementsAre("A'5", "A'55"));
}

TEST(CopyStatements, FollowTheOptions) {
    ExportForm defaults;  // holdings, normal copies only, every date, barcode and length
    EXPECT_THAT(holdingsCopyStatement(defaults, "", 42),
                ElementsAre("select tm_barcode,tm_place,tm_initdate", "from lib_tiaoma ",
                            "where tm_code = 42", " and tm_mark<'4'", "order by tm_barcode"));
    EXPECT_THAT(sheetCopyStatement(defaults, "", 42),
                ElementsAre("select tm_barcode,tm_place", "from lib_tiaoma ", "where tm_code = 42",
                            " and tm_mark<'4'", "order by tm_barcode"));

    ExportForm form;
    form.hasTmPrice = form.hasTmCengjia = form.hasTmDianziId = true;
    form.cbTmPrice.shown = form.cbTmPrice.ticked = true;
    form.ckAll.ticked = false;
    form.rbInitDate.shown = true;
    form.dtBegin.value = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    form.dtEnd.value = QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    form.cbBarAll.ticked = false;
    form.cbBarLen.ticked = true;
    form.edBarBegin.caption = QString::fromUtf8("甲'1 ");
    form.edBarEnd.caption = QStringLiteral("Z9");
    form.grpBar.shown = true;
    form.cbLen.ticked = true;
    form.cbOnlyLen.selectedIndex = 7;
    EXPECT_EQ(
        joinLines(holdingsCopyStatement(form, "1,3", 5)),
        joinLines({"select tm_barcode,tm_place,tm_initdate", ",tm_price ", ",tm_cengjia ",
                   ",tm_dianzi_id ", "from lib_tiaoma ", "where tm_code = 5",
                   " and tm_place in(1,3)", " and tm_mark<'4'", "  and tm_initdate>='2024-01-01' ",
                   "  and tm_initdate<'2024-03-01'", " and tm_barcode>='" + g("甲''1 ") + "'",
                   " and tm_barcode<='Z9'", " and len(RTRIM(tm_barcode))=5",
                   " and len(RTRIM(tm_barcode))=7", "order by tm_barcode"}));

    // Shared catalogue: only the length group applies.
    form.cbBianMa.ticked = false;
    EXPECT_THAT(copyFilterLines(form, "1,3"), ElementsAre(" and len(RTRIM(tm_barcode))=7"));

    // Without the tick the purchase price is not read; hidden panel and date basis, "normal
    // copies" unticked and no stores filter nothing.
    ExportForm quiet;
    quiet.hasTmPrice = true;
    quiet.cbTmPrice.shown = true;
    quiet.cbOkBook.ticked = false;
    quiet.ckAll.ticked = false;
    quiet.palBar.shown = false;
    quiet.cbBarAll.ticked = false;
    EXPECT_THAT(holdingsCopyStatement(quiet, "", 1),
                ElementsAre("select tm_barcode,tm_place,tm_initdate", "from lib_tiaoma ",
                            "where tm_code = 1", "order by tm_barcode"));
}

}  // namespace
