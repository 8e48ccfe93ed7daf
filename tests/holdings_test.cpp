// The holdings fields 905/906 on real SQLite catalogues: both layouts, prices, the barcode
// prefix, separator bytes in copy data and the copy counter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/assembly.h"
#include "marc/fieldline.h"
#include "marc/lookups.h"
#include "marc/recordbuilder.h"
#include "readtitle.h"
#include "support/catalogue.h"
#include "support/marcreaders.h"
#include "support/qtapp.h"
#include "support/querylookups.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Turns a UTF-8 literal into the GBK bytes the builder writes, so expected text with Chinese place
// names matches byte for byte.
std::string g(const char* utf8) {
    return gbk::fromUnicode(QString::fromUtf8(utf8));
}

// Expected field text with "$" standing for the subfield delimiter 0x1F.
std::string sf(std::string text) {
    // Every "$" becomes 0x1F, so an expectation can never hold a literal dollar sign; "  $a01"
    // becomes two blanks, 0x1F, "a", "01".
    std::replace(text.begin(), text.end(), '$', kSubfieldDelimiter);
    return text;
}

// A field as read back: its three-character tag and its body without the closing 0x1E; the
// defaulted == lets ElementsAre compare whole fields.
struct Field {
    std::string tag;
    std::string body;
    bool operator==(const Field&) const = default;
};

// Found by argument-dependent lookup when a Field expectation fails; it prints 0x1F as "$" so the
// message reads in the same notation as sf.
void PrintTo(const Field& field, std::ostream* os) {
    *os << field.tag << " [";
    for (char c : field.body)
        *os << (c == '\x1F' ? '$' : c);
    *os << "]";
}

// The fields of an assembled record, read back through its directory.
std::vector<Field> fieldsOf(const RecordParts& parts) {
    std::vector<Field> fields;
    // Each directory entry is 12 bytes (tag 3, length 4, start 5) and the directory ends in one
    // 0x1E, so "at + 12 < size" stops before that terminator; with two entries the size is 25 and
    // the loop runs for 0 and 12.
    for (std::size_t at = 0; at + 12 < parts.directory.size(); at += 12) {
        const std::size_t length = std::stoul(parts.directory.substr(at + 3, 4));
        const std::size_t start = std::stoul(parts.directory.substr(at + 7, 5));
        // The length counts the field's own 0x1E; length - 1 drops it, so an entry "9050062" plus
        // "00000" gives the first 61 data bytes.
        fields.push_back({parts.directory.substr(at, 3), parts.data.substr(start, length - 1)});
    }
    return fields;
}

// Keeps the fields of one tag in their record order.
std::vector<Field> only(const std::vector<Field>& fields, const std::string& tag) {
    std::vector<Field> out;
    for (const Field& field : fields) {
        if (field.tag == tag)
            out.push_back(field);
    }
    return out;
}

// A title as the mapping leaves it for the holdings fields: bm_bookno I247/12, price 25.00.
CurrentTitle title(long long code = 1) {
    // The test expectations show where each value goes in group mode: "I247" in $d, "12" in $e,
    // the empty fourth value as no $v, "25.00" in the 906 $g, and "I247/12" in $w.
    return {code, "I247", "12", "", "25.00", "I247/12"};
}

class HoldingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    void makeCatalogue(const SchemaOptions& schema) {
        // Builder, lookups and database go first, in that order: the builder was made from
        // *lookups_, and the lookups from *db_.
        builder_.reset();
        lookups_.reset();
        db_.reset();
        catalogue_ = std::make_unique<Catalogue>(dir_.filePath("lib.db").toStdString(), schema);
        // The column flags follow the schema, so the builder is told which optional copy columns
        // this catalogue has.
        options.hasTmPrice = schema.tmPrice;
        options.hasTmCengjia = schema.tmCengjia;
        options.hasTmDianziId = schema.tmDianziId;
    }
    // No tm_price, tm_cengjia or tm_dianzi_id column.
    void makePlainCatalogue() { makeCatalogue({false, false, false, true}); }

    Catalogue& catalogue() { return *catalogue_; }

    void addCopy(long long code, const std::string& barcode, const std::string& place = "01",
                 const std::string& date = "2024-03-01 00:00:00", const std::string& mark = "0") {
        // The copy's code goes into the SQL text as a number; the text values are bound as
        // parameters.
        catalogue_->execBound(
            "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
            " values (" +
                std::to_string(code) + ", ?1, ?2, ?3, ?4)",
            {barcode, place, date, mark});
    }

    RecordBuilder& builder() {
        // Opened lazily on first use, so each makeCatalogue gets a new connection and builder on
        // the next call.
        if (!builder_) {
            db_ = Database::open("sqlite:" + dir_.filePath("lib.db"), "", "");
            lookups_ = makeQueryLookups(*db_);
            builder_ = std::make_unique<RecordBuilder>(options, *lookups_);
        }
        return *builder_;
    }

    // The field lines SetBookTiaomaInfo adds for the title.
    const std::vector<std::string>& lines(const CurrentTitle& current) {
        RecordBuilder& rb = builder();
        // Cleared first so the returned lines hold only this title's holdings; the reference stays
        // valid only until the next call changes the list.
        rb.lstTmp().clear();
        rb.current() = current;
        // Each line has the form tag, three-digit occurrence, three more digits, then
        // ",code,value"; a line with ", ," at offset 9 opens an occurrence.
        rb.SetBookTiaomaInfo(readTitle(*db_, options, current.code).copies);
        return rb.lstTmp().lines();
    }

    RecordParts assembled(const CurrentTitle& current) {
        lines(current);
        RecordParts parts;
        // Assembles exactly the holdings lines, so the record holds 905 and 906 fields only.
        DoAllFieldsValue(builder().lstTmp(), parts);
        return parts;
    }

    std::vector<Field> fields(const CurrentTitle& current) { return fieldsOf(assembled(current)); }

    // The whole record of a title of the main (1) or the shared (2) catalogue.
    void map(int catalogueChoice, long long code) {
        RecordBuilder& rb = builder();
        // A copy of the options with the catalogue choice set, so readTitle reads the chosen table
        // while the fixture's options stay as they are.
        ExportOptions read = options;
        read.mainCatalogue = catalogueChoice == 1;
        rb.CopyFindBianMaData(catalogueChoice, code, readTitle(*db_, read, code));
    }

    void perCopyMode() { options.perCopy = true; }

    // Starts from a freshly opened window's options; the tests change single fields before calling
    // the builder.
    ExportOptions options = ExportForm().snapshot();  // a freshly opened window's
    QTemporaryDir dir_;

  private:
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<Lookups> lookups_;
    std::unique_ptr<RecordBuilder> builder_;
};

TEST_F(HoldingsTest, GroupModePacksTwoCopiesIntoOne905) {
    makePlainCatalogue();
    // Inserted out of barcode order, with a copy of title 2, to show sorting by barcode and that
    // only title 1's copies are packed.
    addCopy(1, "A002", "01", "2024-03-02 00:00:00");
    addCopy(1, "A001", "01", "2024-03-01 00:00:00");
    addCopy(2, "B001");

    EXPECT_THAT(
        lines(title()),
        ElementsAre("905000000, , ",
                    sf("905000990,a,01$bA001$c01$n20240301$a01$bA002$c01$n20240302"),
                    "905000990,d,I247", "905000990,e,12", "905000990,f,2", "905000990,w,I247/12"));

    const RecordParts parts = assembled(title());
    EXPECT_THAT(
        fieldsOf(parts),
        ElementsAre(
            Field{"905",
                  sf("  $a01$bA001$c01$n20240301$a01$bA002$c01$n20240302$dI247$e12$f2$wI247/12")}));

    // A real reader sees the packed copies as subfields of their own.
    const ReaderReport yaz =
        yazMarcDump(parts.leader + parts.directory + parts.data + kRecordTerminator);
    EXPECT_EQ(yaz.exitCode, 0) << yaz.output;
    EXPECT_EQ(yaz.output.find("Bad"), std::string::npos) << yaz.output;
    EXPECT_NE(yaz.output.find("905    $a 01 $b A001 $c 01 $n 20240301 $a 01 $b A002 $c 01 "
                              "$n 20240302 $d I247 $e 12 $f 2 $w I247/12"),
              std::string::npos)
        << yaz.output;
}

TEST_F(HoldingsTest, MappedTitleGetsItsCopiesWhateverTheRules) {
    makePlainCatalogue();
    catalogue().exec(
        "insert into lib_bianma (bm_code, bm_bookno, bm_price, bm_date, bm_name)"
        " values (9, 'I247.5/12/3', 30, '2024-01-05', 'T');"
        "insert into lib_marc_field_rule values ('905', 'w', 101), ('905', 'c', 102),"
        " ('905', 'a', 103)");
    addCopy(9, "A001", "01", "2024-03-01");
    addCopy(9, "A002", "02", "2024-03-02");

    map(1, 9);
    ASSERT_FALSE(builder().parts().failed()) << builder().failureReason();
    // The rules order the field's own subfields; the packed copies keep a, b, c, n.
    EXPECT_THAT(
        only(fieldsOf(builder().parts()), "905"),
        ElementsAre(Field{
            "905", sf("  "
                      "$wI247.5/12/"
                      "3$a01$bA001$c01$n20240301$a02$bA002$c02$n20240302$dI247.5$e12$f2$v3")}));
    EXPECT_EQ(builder().copies(), 2);
    const RecordParts& parts = builder().parts();
    const ReaderReport perl =
        perlMarcRecord(parts.leader + parts.directory + parts.data + kRecordTerminator);
    EXPECT_EQ(perl.exitCode, 0) << perl.output;
    EXPECT_EQ(perl.output, "records: 1\n");

    // The shared catalogue never gets holdings.
    catalogue().exec("insert into lib_freebm (bm_code, bm_bookno) values (9, 'I247')");
    map(2, 9);
    EXPECT_THAT(only(fieldsOf(builder().parts()), "905"), IsEmpty());
    EXPECT_EQ(builder().copies(), 0);
}

TEST_F(HoldingsTest, GroupModeSplitsIntoGroupsOfAHundred) {
    struct Case {
        int copies;
        // The count per 905, in occurrence order; 250 copies give 100, 100 and 50.
        std::vector<std::string> groupSizes;  // 905 $f per occurrence 000, 001, ...
    };
    for (const Case& c :
         {Case{100, {"100"}}, Case{101, {"100", "1"}}, Case{250, {"100", "100", "50"}}}) {
        SCOPED_TRACE(c.copies);
        makePlainCatalogue();
        catalogue().exec(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
            std::to_string(c.copies - 1) +
            ") insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
            " select 7, printf('B%04d', i), '01', '2024-03-01', '0' from n");
        std::vector<std::string> headers, sizes;
        for (const std::string& line : lines(title(7))) {
            // Offset 9 is just after the tag and six digits; ", ," marks an occurrence header and
            // ",f," the group's copy count.
            if (line.compare(9, 3, ", ,") == 0)
                headers.push_back(line);
            else if (line.compare(9, 3, ",f,") == 0)
                sizes.push_back(line.substr(3, 3) + ":" + line.substr(12));
        }
        std::vector<std::string> wantHeaders, wantSizes;
        for (std::size_t group = 0; group < c.groupSizes.size(); ++group) {
            const std::string occurrence = occurrenceNumber(static_cast<long>(group));
            wantHeaders.push_back("905" + occurrence + "000, , ");
            wantSizes.push_back(occurrence + ":" + c.groupSizes[group]);
        }
        EXPECT_EQ(headers, wantHeaders);
        EXPECT_EQ(sizes, wantSizes);
        EXPECT_EQ(builder().copies(), c.copies);

        // Each group holds its own copies in barcode order: the 101st copy opens group 001.
        const std::vector<Field> fields905 = only(fields(title(7)), "905");
        ASSERT_EQ(fields905.size(), c.groupSizes.size());
        if (c.copies > 100) {
            // Two indicator blanks, "$a01", "$bB0100" and the next delimiter make 14 bytes; B0100
            // is the 101st barcode, so it must open occurrence 001.
            EXPECT_EQ(fields905[1].body.substr(0, 14), sf("  $a01$bB0100$"));
        }
    }
}

TEST_F(HoldingsTest, PerCopyModeWritesOne905PerCopyAndThe906Summary) {
    makePlainCatalogue();
    perCopyMode();
    // Inserted unsorted; the per-copy fields still come out A001, A002, A003.
    addCopy(1, "A003");
    addCopy(1, "A001");
    addCopy(1, "A002");

    EXPECT_THAT(fields(title()), ElementsAre(Field{"905", sf("  $aA001$bA001$dI247$e12")},
                                             Field{"905", sf("  $aA002$bA002$dI247$e12")},
                                             Field{"905", sf("  $aA003$bA003$dI247$e12")},
                                             Field{"906", sf("  $dI247$e12$f3$g25.00")}));
    const std::vector<std::string>& added = builder().lstTmp().lines();
    // Each copy takes five lines (header, a, b, d, e), so the headers sit at 0, 5 and 10; a
    // per-copy header ends in two blanks.
    EXPECT_EQ(added[0], "905000000, ,  ");
    EXPECT_EQ(added[5], "905001000, ,  ");
    EXPECT_EQ(added[10], "905002000, ,  ");
}

TEST_F(HoldingsTest, NoCopies) {
    makePlainCatalogue();
    addCopy(2, "X001");
    // Group mode writes nothing for a title whose only copy belongs to another title.
    EXPECT_THAT(lines(title()), IsEmpty());

    perCopyMode();
    // Per-copy mode still writes the 906 summary, with $f0.
    EXPECT_THAT(fields(title()), ElementsAre(Field{"906", sf("  $dI247$e12$f0$g25.00")}));
    EXPECT_EQ(builder().copies(), 0);
}

TEST_F(HoldingsTest, PerCopyModeWithVolumeAnd905e) {
    makePlainCatalogue();
    perCopyMode();
    // With this option per-copy 905 puts the price in $d and $t and "class/number" in $e, and the
    // volume goes to $v.
    options.classIn905e = true;
    addCopy(1, "A001");
    CurrentTitle withVolume{1, "I247.5", "12", "3", "25.00", "I247.5/12/3"};
    EXPECT_THAT(fields(withVolume),
                ElementsAre(Field{"905", sf("  $aA001$bA001$d25.00$eI247.5/12$t25.00$v3")},
                            Field{"906", sf("  $dI247.5$e12$f1$g25.00$v3")}));

    // A class number alone still gives $e with the slash; with both empty there is no $e.
    EXPECT_EQ(fields({1, "I247", "", "", "25.00", "I247"})[0].body,
              sf("  $aA001$bA001$d25.00$eI247/$t25.00"));
    EXPECT_EQ(fields({1, "", "", "", "25.00", ""})[0].body, sf("  $aA001$bA001$d25.00$t25.00"));
}

TEST_F(HoldingsTest, BarcodePrefixAndEmptyValues) {
    makePlainCatalogue();
    // An empty barcode and one with a trailing blank show trimming and the prefix being added to
    // both.
    addCopy(1, "");
    addCopy(1, "a001 ");
    options.barcodePrefix = "AB1";
    CurrentTitle noClass{1, "", "", "", "25.00", ""};

    // Barcodes are trimmed, never changed in case. Empty values (the class number, the call
    // number) give no subfield.
    EXPECT_EQ(only(fields(noClass), "905")[0].body,
              sf("  $a01$bAB1$c01$n20240301$a01$bAB1a001$c01$n20240301$f2"));

    perCopyMode();
    EXPECT_THAT(fields(noClass), ElementsAre(Field{"905", sf("  $aAB1$bAB1")},
                                             Field{"905", sf("  $aAB1a001$bAB1a001")},
                                             Field{"906", sf("  $f2$g25.00")}));

    // A copy without a barcode, class number or price has nothing to write; it still counts.
    options.barcodePrefix.clear();
    EXPECT_THAT(fields(noClass),
                ElementsAre(Field{"905", sf("  $aa001$ba001")}, Field{"906", sf("  $f2$g25.00")}));
}

TEST_F(HoldingsTest, PurchasePriceOnlyInGroupMode) {
    // Only tm_price exists here, so copy prices can be read.
    makeCatalogue({true, false, false, true});
    catalogue().exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark, tm_price)"
        " values (1, 'A001', '01', '2024-03-01', '0', 18.5),"
        " (1, 'A002', '01', NULL, '0', NULL)");
    options.copyPrices = true;

    // Each copy's own price; a missing price and date read as zero.
    EXPECT_EQ(
        fields(title())[0].body,
        sf("  "
           "$a01$bA001$c01$n20240301$p18.50$a01$bA002$c01$n18991230$p0.00$dI247$e12$f2$wI247/12"));

    // Without the tick the title's price stands for every copy.
    options.copyPrices = false;
    EXPECT_EQ(
        fields(title())[0].body,
        sf("  "
           "$a01$bA001$c01$n20240301$p25.00$a01$bA002$c01$n18991230$p25.00$dI247$e12$f2$wI247/12"));

    // One 905 per copy always carries the title's price, in 905 and 906.
    options.copyPrices = true;
    perCopyMode();
    EXPECT_THAT(fields(title()), ElementsAre(Field{"905", sf("  $aA001$bA001$dI247$e12$p25.00")},
                                             Field{"905", sf("  $aA002$bA002$dI247$e12$p25.00")},
                                             Field{"906", sf("  $dI247$e12$f2$g25.00$p25.00")}));
}

TEST_F(HoldingsTest, ShelfAndElectronicIdColumns) {
    makeCatalogue({false, true, true, true});
    // Shelf and electronic id are trimmed into $c and $r, while the place keeps its trailing
    // blanks in $a.
    catalogue().exec(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark,"
        " tm_cengjia, tm_dianzi_id) values (1, 'A001', '01  ', '2024-03-01', '0', ' S3 ', ' E9 ')");
    EXPECT_EQ(fields(title())[0].body,
              sf("  $a01  $bA001$cS3$n20240301$rE9$dI247$e12$f1$wI247/12"));
}

TEST_F(HoldingsTest, PlaceKeepsTrailingBlanksInAAndLosesThemInC) {
    makePlainCatalogue();
    addCopy(1, "A001", "总库  ");
    // Same rule for GBK text: $a keeps "总库  " and $c gets "总库".
    EXPECT_EQ(fields(title())[0].body, sf("  $a") + g("总库  ") + sf("$bA001$c") + g("总库") +
                                           sf("$n20240301$dI247$e12$f1$wI247/12"));
}

TEST_F(HoldingsTest, SeparatorBytesInCopyDataBecomeBlanks) {
    makeCatalogue({true, true, true, true});
    // 0x1F, 0x1E and 0x1D in barcode, place, shelf and id, plus 0x1E in the prefix, all come out
    // as blanks, so no copy value can end or split a field or a subfield.
    catalogue().execBound(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark,"
        " tm_price, tm_cengjia, tm_dianzi_id) values (1, ?1, ?2, '2024-03-01', '0', 1, ?3, ?4)",
        {std::string("A\x1F") + "01", std::string("0\x1E") + "1", std::string("S\x1D") + "3",
         std::string("E\x1F") + "9"});
    options.barcodePrefix = "P\x1EQ";
    EXPECT_EQ(fields(title())[0].body,
              sf("  $a0 1$bP QA 01$cS 3$n20240301$rE 9$p25.00$dI247$e12$f1$wI247/12"));

    perCopyMode();
    EXPECT_EQ(fields(title())[0].body, sf("  $aP QA 01$bP QA 01$dI247$e12$p25.00"));
}

TEST_F(HoldingsTest, EachTitleCountsItsOwnCopiesInBothModes) {
    makePlainCatalogue();
    addCopy(1, "A001");
    addCopy(1, "A002");
    addCopy(2, "B001");
    // copies() is read after each title, so a count of 2, then 1, then 0 shows it starts again for
    // every title in both modes.
    for (const bool perCopy : {false, true}) {
        SCOPED_TRACE(perCopy ? "per copy" : "group mode");
        options.perCopy = perCopy;
        for (const auto& [code, copies] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 0}}) {
            lines(title(code));
            EXPECT_EQ(builder().copies(), copies) << "title " << code;
        }
    }
}

TEST_F(HoldingsTest, PerCopyOccurrenceNumbersStopAt999) {
    makePlainCatalogue();
    perCopyMode();
    // Barcodes C0000 to C1000: 1,001 copies, one more than three-digit occurrences can hold.
    catalogue().exec(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 1000)"
        " insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_initdate, tm_mark)"
        " select 1, printf('C%04d', i), '01', '2024-03-01', '0' from n");
    std::vector<std::string> headers;
    for (const std::string& line : lines(title())) {
        if (line.rfind("905", 0) == 0 && line.compare(9, 3, ", ,") == 0)
            headers.push_back(line.substr(3, 3));
    }
    // Copy 1,000 shares occurrence 999 and its field: no 905 is left without subfields.
    ASSERT_EQ(headers.size(), 1000u);
    EXPECT_EQ(headers[998], "998");
    EXPECT_EQ(headers[999], "999");
    EXPECT_EQ(builder().copies(), 1001);
    const std::vector<Field> fields905 = only(fields(title()), "905");
    ASSERT_EQ(fields905.size(), 1000u);
    // C0999 and C1000 share occurrence 999, and assembly puts each subfield code's values
    // together: both $a, then both $b, and so on.
    EXPECT_EQ(fields905.back().body, sf("  $aC0999$aC1000$bC0999$bC1000$dI247$dI247$e12$e12"));
}

TEST_F(HoldingsTest, MissingCopyTableFailsTheReading) {
    makePlainCatalogue();
    catalogue().exec("drop table lib_tiaoma");
    // Reading the copies of a catalogue without lib_tiaoma throws DbError and does not give an
    // empty holdings list.
    EXPECT_THROW(lines(title()), DbError);
}

}  // namespace
