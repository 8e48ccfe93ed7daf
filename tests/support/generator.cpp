/*
 * Fills a new SQLite catalogue with random, plausible titles, copies and related rows.
 * generateCatalogue creates the schema through Catalogue and loads the fixed lookup tables. For
 * each title code it then draws a TitleRow with makeTitle and inserts it with its copies, loans,
 * reservations, recommendations, refunds and sometimes stored MARC text; the lib_freebm titles
 * come last. Each insert goes through a prepared Insert that is rebound and rerun per row, all in
 * one transaction, with every choice drawn from one Rng in a fixed order.
 */
#include "generator.h"

#include "catalogue.h"
#include "generatortext.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace {

// A prepared insert, bound and run once per row; texts are bound without copying, as the
// buffers outlive the step.
class Insert {
  public:
    Insert(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    }
    ~Insert() { sqlite3_finalize(statement_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& text(int index, const std::string& value) {
        // SQLITE_STATIC stores only the pointer, so the string must stay alive and unchanged until
        // run(). An empty string binds as '' and not as NULL.
        sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
        return *this;
    }
    // An empty text goes in as NULL or as '' by the toss of the generator, as both occur in
    // real catalogues.
    Insert& textOrNull(int index, const std::string& value, bool nullWhenEmpty) {
        if (value.empty() && nullWhenEmpty)
            sqlite3_bind_null(statement_, index);
        else
            text(index, value);
        return *this;
    }
    Insert& integer(int index, long long value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Insert& real(int index, double value) {
        sqlite3_bind_double(statement_, index, value);
        return *this;
    }
    // sqlite3_reset readies the statement for the next row but keeps its bindings, so a parameter
    // that is not rebound keeps the previous row's value.
    void run() {
        const int rc = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

const char* const kTitleColumns =
    "bm_code, bm_bookid, bm_isbn, bm_bookno, bm_allclass, bm_date, bm_zhd, bm_price, bm_bibie,"
    " bm_country, bm_name, bm_namesec, bm_namefu, bm_author, bm_authorsec, bm_paddress,"
    " bm_publish, bm_pdate, bm_pages, bm_chart, bm_kaiben, bm_appendix, bm_serious, bm_sauthor,"
    " bm_summaary, bm_subject";
const char* const kTitleValues =
    "?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,?23,?24,?25,"
    "?26";

// Gives stores 1 to 5, bindings 1 to 4 and currencies 1 to 4. The binding 8, currency 7 and store
// 9 drawn later fall outside these rows.
const char* const kFixedTables =
    "insert into lib_cunfang values (1,'中文图书库'),(2,'外文图书库'),(3,'过刊库'),"
    "(4,'少儿图书库'),(5,'参考工具书库');"
    "insert into lib_zhuangdinglx values (1,'平装'),(2,'精装'),(3,'线装'),(4,'简装');"
    "insert into lib_bibie values (1,'CNY'),(2,'USD'),(3,'JPY'),(4,'HKD');"
    "insert into lib_regs values ('华东示范大学图书馆');"
    // Order rules for the common subfields; 330, 606, 690, 801 and others have none.
    "insert into lib_marc_field_rule values"
    " ('200','a',1),('200','h',2),('200','i',3),('200','d',4),('200','e',5),('200','f',6),"
    " ('200','g',7),('010','a',1),('010','b',2),('010','d',3),('210','a',1),('210','c',2),"
    " ('210','d',3),('215','a',1),('215','c',2),('215','d',3),('215','e',4),('225','a',1),"
    " ('225','f',2),('905','a',1),('905','b',2),('905','c',3),('905','n',4),('905','d',5),"
    " ('905','e',6),('905','f',7),('905','v',8),('905','w',9),('905','p',12),('905','z',112),"
    " ('906','d',1),('906','e',2),('906','v',3),('906','f',4),('906','g',5),('906','p',6);";

// One catalogue row's texts, reused from row to row.
struct TitleRow {
    std::string bookid, isbn, bookno, allclass, date, zhd, bibie, country, name, nameSec, nameFu,
        author, authorSec, place, publisher, pdate, pages, chart, kaiben, appendix, series,
        seriesAuthor, summary, subject, storedMarc;
    double price = 0;
    int day = 0;
};

// Walks the weights with one roll. With {70, 20, 4, 3, 3}, a roll of 75 passes the first (75 ≥
// 70), drops to 5 and lands in the second, giving "2". The last value is taken whenever the walk
// reaches it.
void pickWeighted(Rng& rng, std::string& out, const char* const* values, const int* weights,
                  int count) {
    int roll = rng.below(100);
    for (int i = 0; i < count; ++i) {
        if (roll < weights[i] || i == count - 1) {
            out = values[i];
            return;
        }
        roll -= weights[i];
    }
}

void makeTitle(Rng& rng, TitleRow& row) {
    static const char* const bindings[] = {"1", "2", "3", "4", "8"};  // 8: no binding row
    static const int bindingWeights[] = {70, 20, 4, 3, 3};
    static const char* const currencies[] = {"1", "2", "3", "7"};  // 7: no currency row
    static const int currencyWeights[] = {90, 4, 2, 4};
    static const char* const charts[] = {"", "图", "插图"};
    static const int chartWeights[] = {70, 20, 10};
    static const char* const sizes[] = {"21cm", "26cm", "19cm", "23cm"};

    gentext::isbn(rng, row.isbn);
    row.bookid = rng.percent(94) ? row.isbn : std::string();
    gentext::callNumber(rng, row.bookno);
    // The class is the call number up to its first slash: "I247.5/12" gives "I247.5". Without a
    // slash, find returns npos and the whole call number is kept.
    row.allclass.assign(row.bookno, 0, row.bookno.find('/'));
    row.day = rng.below(15 * 365);
    gentext::dateTime(row.date, row.day, 8 * 3600 + rng.below(10 * 3600));
    pickWeighted(rng, row.zhd, bindings, bindingWeights, 5);
    pickWeighted(rng, row.bibie, currencies, currencyWeights, 4);
    // (150 + roll) / 10.0 steps by 0.1: a roll of 0 gives 15.0, a roll of 1199 gives 164.9.
    row.price = (150 + rng.below(1200)) / 10.0;
    row.country = rng.percent(92) ? "chi" : "eng";
    gentext::title(rng, row.name, row.nameSec, row.nameFu);
    gentext::authors(rng, row.author, row.authorSec);
    gentext::publisher(rng, row.place, row.publisher);
    char buffer[32];
    // The year trails the catalogue day's year by up to two: day 1000 gives 2012 minus 0 to 2,
    // written as "2012" or with a month, as "2012.07".
    const int year = 2010 + row.day / 365 - rng.below(3);
    if (rng.percent(50))
        std::snprintf(buffer, sizeof buffer, "%d", year);
    else
        std::snprintf(buffer, sizeof buffer, "%d.%02d", year, 1 + rng.below(12));
    row.pdate = buffer;
    std::snprintf(buffer, sizeof buffer, rng.percent(50) ? "%d页" : "%d", 80 + rng.below(700));
    row.pages = buffer;
    pickWeighted(rng, row.chart, charts, chartWeights, 3);
    row.kaiben = rng.pick(sizes);
    row.appendix = rng.percent(5) ? "光盘1张" : "";
    gentext::series(rng, row.series, row.seriesAuthor);
    gentext::summary(rng, row.summary);
    gentext::subject(rng, row.subject);
}

// Stored MARC items: tag, code (blank in a header item) and content, each ended by 0x1F.
void makeStoredMarc(Rng& rng, const TitleRow& row, std::string& out) {
    out.clear();
    auto item = [&out](const char* tagAndCode, const std::string& content) {
        out += tagAndCode;
        out += content;
        out += '\x1F';
    };
    if (rng.percent(10))
        item("005 ",
             row.date.substr(0, 4) + row.date.substr(5, 2) + row.date.substr(8, 2) + "120000.0");
    item("010 ", "  ");
    item("010a", row.isbn);
    char price[32];
    std::snprintf(price, sizeof price, "CNY%.2f", row.price);
    item("010d", price);
    item("200 ", rng.percent(70) ? "1 " : "0 ");
    item("200a", row.name);
    if (!row.author.empty())
        item("200f", row.author);
    if (rng.percent(40)) {
        item("320 ", "  ");
        item("320a", "有书目");
    }
    if (rng.percent(30)) {
        item("606 ", "0 ");
        item("606a", row.subject);
    }
    if (rng.percent(5))
        out += "999a未完成的条目";  // text after the last delimiter is not used
}

}  // namespace

GeneratorSummary generateCatalogue(const std::string& path, const GeneratorOptions& options) {
    // The default SchemaOptions create every optional lib_tiaoma column and lib_marc_field_rule,
    // which the copy insert and kFixedTables need. The Inserts below are declared after cat, so
    // they are finalized before the connection closes.
    Catalogue cat(path);
    sqlite3* db = cat.handle();
    GeneratorSummary summary;
    // The seed is mixed before use; seed 0 becomes 17.
    Rng rng(options.seed * 0x100000001B3ULL + 17);

    // A throw-away file written in one go: no journal, no syncing.
    cat.exec("PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; BEGIN;");
    cat.exec(kFixedTables);
    cat.exec(std::string("insert into lib_canshub values ('") + (options.marcEdit ? "1" : "0") +
             "');");

    const std::string mainInsert =
        std::string("insert into lib_bianma (") + kTitleColumns + ") values (" + kTitleValues + ")";
    const std::string sharedInsert = std::string("insert into lib_freebm (") + kTitleColumns +
                                     ", bm_othermarc) values (" + kTitleValues + ",?27)";
    Insert title(db, mainInsert.c_str());
    Insert shared(db, sharedInsert.c_str());
    Insert copy(db,
                "insert into lib_tiaoma (tm_code, tm_barcode, tm_place, tm_mark, tm_initdate,"
                " tm_price, tm_cengjia, tm_dianzi_id) values (?1,?2,?3,?4,?5,?6,?7,?8)");
    Insert loan(db, "insert into lib_jieshu values (?1)");
    Insert reservation(db, "insert into lib_yuyue values (?1)");
    Insert recommendation(db, "insert into lib_goodbooksave values (?1)");
    Insert refund(db, "insert into lib_booktuigou values (?1, ?2)");
    Insert marcData(db, "insert into lib_marc_data values (?1, ?2)");

    // Each textOrNull toss decides, for that row alone, whether an empty text goes in as NULL or
    // as ''.
    auto bindTitle = [&rng](Insert& insert, long long code, const TitleRow& row) {
        insert.integer(1, code)
            .text(2, row.bookid)
            .text(3, row.isbn)
            .text(4, row.bookno)
            .text(5, row.allclass)
            .text(6, row.date)
            .text(7, row.zhd)
            .real(8, row.price)
            .text(9, row.bibie)
            .text(10, row.country)
            .text(11, row.name)
            .textOrNull(12, row.nameSec, rng.percent(50))
            .textOrNull(13, row.nameFu, rng.percent(50))
            .text(14, row.author)
            .textOrNull(15, row.authorSec, rng.percent(50))
            .text(16, row.place)
            .text(17, row.publisher)
            .text(18, row.pdate)
            .text(19, row.pages)
            .text(20, row.chart)
            .text(21, row.kaiben)
            .textOrNull(22, row.appendix, rng.percent(50))
            .textOrNull(23, row.series, rng.percent(50))
            .textOrNull(24, row.seriesAuthor, rng.percent(50))
            .textOrNull(25, row.summary, rng.percent(50))
            .text(26, row.subject);
    };

    static const char* const marks[] = {"0", "1", "4", "5"};
    static const int markWeights[] = {88, 4, 4, 4};
    TitleRow row;
    std::string barcode, place, mark, initDate, cengjia, dianzi;
    long long nextBarcode = 1;
    // Codes run from 1 to options.titles without gaps. Reusing row is allowed by the pointer
    // binding, because each row is run before the next makeTitle overwrites it.
    for (long long code = 1; code <= options.titles; ++code) {
        makeTitle(rng, row);
        bindTitle(title, code, row);
        title.run();
        ++summary.titles;

        int copies = 0;
        // Every 997th code, e.g. 997, gets 101 to 150 copies. Otherwise, with copiesPerTitle = 3,
        // a title gets 1 + below(5) copies, and about 4 titles in 100 get none.
        if (code % 997 == 0)
            copies = 101 + rng.below(50);  // more than one group of a hundred copies
        else if (options.copiesPerTitle > 0 && !rng.percent(4))
            copies = 1 + rng.below(2 * options.copiesPerTitle - 1);
        for (int k = 0; k < copies; ++k) {
            char buffer[32];
            // Barcodes count up across all titles, so each is unique before padding; the first is
            // "0000000001".
            std::snprintf(buffer, sizeof buffer, "%010lld", nextBarcode++);
            barcode = buffer;
            if (rng.percent(1))
                barcode += "  ";  // padded as some older data is
            place = rng.percent(1) ? "9" : std::string(1, static_cast<char>('1' + rng.below(5)));
            pickWeighted(rng, mark, marks, markWeights, 4);
            gentext::dateTime(initDate, row.day + rng.below(60), 8 * 3600 + rng.below(10 * 3600));
            std::snprintf(buffer, sizeof buffer, "%dF-%c%02d", 1 + rng.below(5), 'A' + rng.below(8),
                          1 + rng.below(30));
            cengjia = buffer;
            std::snprintf(buffer, sizeof buffer, "E%08d", rng.below(100000000));
            dianzi = rng.percent(10) ? buffer : "";
            // Nine copies in ten carry the title's price and the rest 5.0 more. cengjia never
            // binds as NULL, while an empty dianzi does four times in five.
            copy.integer(1, code)
                .text(2, barcode)
                .text(3, place)
                .text(4, mark)
                .text(5, initDate)
                .real(6, rng.percent(90) ? row.price : row.price + 5.0)
                .textOrNull(7, cengjia, false)
                .textOrNull(8, dianzi, rng.percent(80));
            copy.run();
            ++summary.copies;
            if (rng.percent(12)) {
                const int loans = 1 + rng.below(2);
                for (int i = 0; i < loans; ++i) {
                    // Loans name the barcode as written, padding included.
                    loan.text(1, barcode).run();
                    ++summary.loans;
                }
            }
        }
        if (rng.percent(5)) {
            for (int i = 1 + rng.below(2); i > 0; --i) {
                reservation.integer(1, code).run();
                ++summary.reservations;
            }
        }
        if (rng.percent(5)) {
            for (int i = 1 + rng.below(3); i > 0; --i) {
                recommendation.integer(1, code).run();
                ++summary.recommendations;
            }
        }
        // Refunds are keyed by book id, so the roughly 6 in 100 titles without one never get any.
        if (!row.bookid.empty() && rng.percent(3)) {
            static const double refunds[] = {12.5, 25.0, 8.5, 30.25, 0.5};
            for (int i = 1 + rng.below(2); i > 0; --i) {
                refund.text(1, row.bookid).real(2, rng.pick(refunds)).run();
                ++summary.refunds;
            }
        }
        if (rng.percent(20)) {
            makeStoredMarc(rng, row, row.storedMarc);
            marcData.integer(1, code).text(2, row.storedMarc).run();
            ++summary.storedMarc;
        }
    }

    // A negative sharedTitles means a tenth of options.titles, e.g. 100 for 1000 titles.
    const long sharedTitles =
        options.sharedTitles >= 0 ? options.sharedTitles : options.titles / 10;
    // lib_freebm codes restart at 1 and so overlap lib_bianma's codes, in a separate table. These
    // titles are drawn after the main ones, so changing options.titles changes their content too.
    for (long long code = 1; code <= sharedTitles; ++code) {
        makeTitle(rng, row);
        bindTitle(shared, code, row);
        if (rng.percent(40)) {
            makeStoredMarc(rng, row, row.storedMarc);
            shared.text(27, row.storedMarc);
        } else {
            row.storedMarc.clear();
            // Parameter 27 is rebound on every row, as NULL or '', so no row keeps the previous
            // row's MARC text.
            shared.textOrNull(27, row.storedMarc, rng.percent(50));
        }
        shared.run();
        ++summary.sharedTitles;
    }
    cat.exec("COMMIT;");
    return summary;
}
