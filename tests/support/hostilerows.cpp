/*
 * Builds the rows and stored text that buildHostileCatalogue inserts. Each row function returns
 * column/value pairs for one title, and the main-catalogue form adds bm_isbn. storedItems joins
 * items, each ended by 0x1F. The functions keep no state and draw no random values, so each call
 * returns the same data.
 */
#include "hostilerows.h"

#include "hostile.h"

namespace hostilerows {

std::string repeated(const std::string& text, int times) {
    std::string out;
    // One allocation for the whole result; e.g. "长" (3 UTF-8 bytes) 5000 times reserves 15,000
    // bytes.
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string storedItems(const std::vector<std::string>& items) {
    std::string text;
    // Each item, empty ones too, is followed by 0x1F, so {"200a题", ""} gives "200a题" 0x1F 0x1F.
    for (const std::string& item : items)
        text += item + '\x1F';
    return text;
}

Row separatorsRow(long long code, bool mainCatalogue) {
    Row row{{"bm_code", std::to_string(code)},
            {"bm_bookid", hostileText("书号")},
            {"bm_bookno", "I2'4,7\t/1\r\n/2/3//4/5/"},
            {"bm_allclass", hostileText("分类")},
            {"bm_date", "2021-02-03 04:05:06"},
            {"bm_zhd", ""},
            {"bm_price", "-0.005"},
            {"bm_bibie", "x'1"},
            {"bm_country", hostileText("国")},
            {"bm_name", hostileText("题名")},
            {"bm_namesec", hostileText("并列题名")},
            {"bm_namefu", hostileText("副题名")},
            {"bm_author", hostileText("(美)作者") + "著"},
            {"bm_authorsec", hostileText("张三，李四;王五") + "主编"},
            {"bm_paddress", hostileText("北京")},
            {"bm_publish", hostileText("出版社")},
            {"bm_pdate", hostileText("2020")},
            {"bm_pages", hostileText("12页")},
            {"bm_chart", hostileText("图")},
            {"bm_kaiben", hostileText("26cm")},
            {"bm_appendix", hostileText("附件")},
            {"bm_serious", hostileText("丛书")},
            {"bm_sauthor", hostileText("丛书作者")},
            {"bm_summaary", hostileText("摘要")},
            {"bm_subject", hostileText("主题-历史")}};
    // Only the main-catalogue form carries bm_isbn; the shared rows get none.
    if (mainCatalogue)
        row.push_back({"bm_isbn", hostileText("978-7")});
    return row;
}

Row plainChineseRow(long long code, const std::string& name, bool mainCatalogue) {
    Row row{{"bm_code", std::to_string(code)},
            {"bm_bookid", "7-02-000220-7"},
            {"bm_bookno", "I242.4/12"},
            {"bm_date", "2023-05-06 00:00:00"},
            {"bm_zhd", "精装"},
            {"bm_price", "25.5"},
            {"bm_bibie", "1 or 1=1"},
            {"bm_country", "chi"},
            {"bm_name", name},
            {"bm_author", "(明)罗贯中著"},
            {"bm_authorsec", "张三，李四主编"},
            {"bm_paddress", "北京"},
            {"bm_publish", "人民文学出版社"},
            {"bm_pdate", "1998"},
            {"bm_pages", "256页"},
            {"bm_summaary", "中国古典长篇小说。"},
            {"bm_subject", "章回小说-中国-明代"}};
    if (mainCatalogue)
        row.push_back({"bm_isbn", "978-7-02-000220-7"});
    return row;
}

Row extensionRow(long long code, bool mainCatalogue) {
    const std::string ext = hostile::kExtensionChars;
    Row row{{"bm_code", std::to_string(code)},
            {"bm_bookid", "乥b" + ext},
            {"bm_bookno", "乥a/嘯/倉"},
            {"bm_date", "2022-02-02 00:00:00"},
            {"bm_zhd", "1"},
            {"bm_bibie", "1"},
            {"bm_country", "東"},
            {"bm_name", "乥·丂書"},
            {"bm_namesec", ext + "[" + ext + "]"},
            {"bm_namefu", "{" + ext + "}|" + ext},
            {"bm_author", "[清]和珅著"},
            {"bm_authorsec", "東方億，王嘯主编"},
            {"bm_paddress", ext},
            {"bm_publish", "(" + ext + ")"},
            {"bm_pdate", ext},
            {"bm_pages", ext + "页"},
            {"bm_chart", ext},
            {"bm_kaiben", ext},
            {"bm_appendix", ext},
            {"bm_serious", "《" + ext + "》"},
            {"bm_sauthor", "〈" + ext + "〉"},
            {"bm_summaary", ext + "\r\n" + ext},
            {"bm_subject", "東-嘯-" + ext}};
    if (mainCatalogue)
        row.push_back({"bm_isbn", ext});
    return row;
}

std::string oddStoredItems() {
    // Two header items for 200 come before its subfield, followed by indicators that are not
    // digits and tags with quotes, Chinese and control characters.
    return storedItems({"200 1 ", "200 0 ", "200a新题名", "701 01", "606 #\x01",
                        "606a" + std::string(hostile::kExtensionChars), "2'0aX",
                        std::string("2\0"
                                    "0aY",
                                    5),
                        "00A Z", "中0aV", "200中x", "200\x01x"});
}

Row outsideGbkRow(long long code) {
    // Emoji, a euro sign, a CJK extension character and Hangul; the rows use binding and currency
    // code "1".
    return {{"bm_code", std::to_string(code)},
            {"bm_bookno", "H1/😀"},
            {"bm_date", "2022-01-01 00:00:00"},
            {"bm_zhd", "1"},
            {"bm_bibie", "1"},
            {"bm_name", "书名€😀𠀀김"},
            {"bm_author", "김철수😀著"},
            {"bm_subject", "主题-😀"}};
}

Row longTitleRow(long long code) {
    return {{"bm_code", std::to_string(code)},
            {"bm_bookno", "Z1"},
            {"bm_date", "2020-01-01 00:00:00"},
            {"bm_name", repeated("长", 5000)}};  // 10,000 GBK bytes in one subfield
}

}  // namespace hostilerows
