/*
 * Builds the fixture for the record check and the list of what the check should report on it.
 * addCheckTitles fills the lookup tables and inserts eighteen titles through addTitle, each but
 * title 13 with one barcoded copy. It then adds the extra copies and the stored MARC text that
 * make particular titles faulty. expectedCheckFindings names, by code, the findings those faults
 * produce, so a new faulty title needs its entry there too.
 */
#include "checkcatalogue.h"

#include <string>

#include "catalogue.h"

std::string soundIsbn(int n) {
    // Adding 100000 zero-pads n to five digits: n = 3 gives "00003", so the twelve digits are
    // "978730000003".
    std::string digits = "9787300" + std::to_string(100000 + n).substr(1);
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits += char('0' + (10 - sum % 10) % 10);
    return digits.substr(0, 3) + "-" + digits.substr(3, 1) + "-" + digits.substr(4, 3) + "-" +
           digits.substr(7, 5) + "-" + digits.substr(12);
}

namespace {

// Braced initializers fill the fields in declaration order, so each entry below sets only as many
// as it needs. For example, {9, isbn, "书名", "I247.5/12", "CHI"} overrides just the country, with
// an upper-case code.
struct Title {
    long long code;
    std::string isbn;
    std::string name = "书名";
    std::string bookno = "I247.5/12";
    std::string country = "chi";
    std::string pdate = "2020";
    std::string publisher = "人民文学出版社";
    std::string summary = "内容简介。";
};

void addTitle(Catalogue& cat, const Title& t) {
    // ?2 fills both bm_bookid and bm_isbn, so each title's book id equals its ISBN. Date, binding,
    // price, currency and pages are fixed; '1' for binding and currency matches the id-1 rows that
    // addCheckTitles adds.
    cat.execBound(
        "insert into lib_bianma (bm_code, bm_bookid, bm_isbn, bm_bookno, bm_date, bm_zhd,"
        " bm_price, bm_bibie, bm_country, bm_name, bm_author, bm_paddress, bm_publish, bm_pdate,"
        " bm_pages, bm_summaary) values (?1, ?2, ?2, ?3, '2023-05-06 10:00:00', '1', 25, '1',"
        " ?4, ?5, '张三著', '北京', ?6, ?7, '256', ?8)",
        {std::to_string(t.code), t.isbn, t.bookno, t.country, t.name, t.publisher, t.pdate,
         t.summary});
}

void addCopy(Catalogue& cat, long long code, const std::string& barcode,
             const std::string& price = "25") {
    // The price is bound as text. The column's FLOAT affinity stores "-5" as the number -5.0 but
    // keeps "abc" as text.
    cat.execBound(
        "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate, tm_price,"
        " tm_cengjia) values (?1, ?2, '1', '0', '2023-05-07 09:00:00', ?3, '3F-A01')",
        {std::to_string(code), barcode, price});
}

}  // namespace

void addCheckTitles(Catalogue& cat) {
    cat.exec(
        "insert into lib_cunfang values (1, '中文图书库');"
        "insert into lib_zhuangdinglx values (1, '平装');"
        "insert into lib_bibie values (1, 'CNY');"
        "insert into lib_canshub values ('1');");
    std::string longSummary;
    // 6000 copies of a three-byte UTF-8 character make an 18000-byte summary for title 16.
    for (int i = 0; i < 6000; ++i)
        longSummary += "书";
    const std::vector<Title> titles = {
        {1, "978-7-02-008693-1"},                       // sound: a hyphenated ISBN-13
        {2, "7-5063-3240-X"},                           // sound: an ISBN-10 ending in X
        {3, soundIsbn(3), "喆堃镕之书"},                // sound: rare characters GBK holds
        {4, "978-7-02-008693-2"},                       // the check digit is wrong
        {5, "7-111-12341-7"},                           // the same book as title 6 ...
        {6, "9787111123415"},                           // ... as an ISBN-13
        {7, soundIsbn(7), ""},                          // no title
        {8, soundIsbn(8)},                              // 100 $a from the stored MARC text
        {9, soundIsbn(9), "书名", "I247.5/12", "CHI"},  // no language code
        {10, soundIsbn(10), "书名", "I247.5/12", "chi", "出版年不详"},
        {11, soundIsbn(11), "书名", ""},  // no class number
        {12, soundIsbn(12)},              // a barcode of title 13 too
        {13, soundIsbn(13)},
        {14, soundIsbn(14)},  // a copy without barcode
        {15, soundIsbn(15)},  // a copy's price below zero
        {16, soundIsbn(16), "书名", "I247.5/12", "chi", "2020", "人民文学出版社", longSummary},
        {17, soundIsbn(17)},  // a copy's price that is no number
        {18, soundIsbn(18), "书名", "I247.5/12", "chi", "2020", "䶮山出版社"},
    };
    for (const Title& title : titles) {
        addTitle(cat, title);
        // Each copy gets "A" plus 1000 + code, e.g. "A1012" for title 12. Title 13 is skipped here
        // and given "A1012" below, so titles 12 and 13 share one barcode.
        if (title.code != 13)
            addCopy(cat, title.code, "A" + std::to_string(1000 + title.code));
    }
    addCopy(cat, 13, "A1012");
    // Titles 14, 15 and 17 keep their sound copy from the loop and gain a second, faulty one.
    addCopy(cat, 14, "");
    addCopy(cat, 15, "C0015", "-5");
    addCopy(cat, 17, "C0017", "abc");
    cat.execBound("insert into lib_marc_data values (8, ?1)",
                  {"100a20231301d        ekmy0chiy0120    ea  \x1F"});
}

std::vector<std::pair<long long, FindingKind>> expectedCheckFindings() {
    // Sound titles 1 to 3 are absent, and titles 4 to 18 each appear exactly once, ordered by
    // code.
    return {
        {4, FindingKind::IsbnMalformed},
        {5, FindingKind::IsbnShared},
        {6, FindingKind::IsbnShared},
        {7, FindingKind::TitleMissing},
        {8, FindingKind::FixedDataMalformed},
        {9, FindingKind::LanguageCode},
        {10, FindingKind::PublicationYear},
        {11, FindingKind::ClassNumberMissing},
        {12, FindingKind::BarcodeShared},
        {13, FindingKind::BarcodeShared},
        {14, FindingKind::CopyWithoutBarcode},
        {15, FindingKind::CopyPrice},
        {16, FindingKind::TooLong},
        {17, FindingKind::LeftOut},
        {18, FindingKind::LostCharacter},
    };
}
