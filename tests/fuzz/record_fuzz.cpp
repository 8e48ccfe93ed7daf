// The whole record path on a catalogue row whose text columns come from the input: the row is
// read through the database layer, mapped with its holdings and stored MARC text, assembled, and
// the record is read back strictly (leader, directory and lengths right, every field whole GBK,
// no data field without a subfield). The input is lines of GBK text:
//   1. options: "m" MARC editing (title split, stored MARC merged), "s" shared catalogue, "p" one
//      905 per copy, "u" usage counts, "b" the title as a BLOB of the raw bytes
//   2. bm_name  3. bm_author  4. bm_authorsec  5. bm_bookno  6. stored MARC text
//   7. barcode prefix  8. the copy's barcode  9. every other text column and the copy's place
// A missing line leaves its column NULL.
#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/gbk.h"
#include "db/database.h"
#include "form/exportform.h"
#include "marc/assembly.h"
#include "marc/codetables.h"
#include "marc/copyfilter.h"
#include "marc/lookups.h"
#include "marc/recordbuilder.h"
#include "marc/titlereader.h"
#include "support/catalogue.h"
#include "support/iso2709check.h"
#include "support/qtapp.h"

namespace {

enum Line { kFlags, kName, kAuthor, kAuthorSec, kBookNo, kStored, kPrefix, kBarcode, kOther };

const char* const kOtherColumns[] = {
    "bm_bookid",  "bm_isbn",    "bm_country",  "bm_namesec", "bm_namefu",  "bm_paddress",
    "bm_publish", "bm_pdate",   "bm_pages",    "bm_chart",   "bm_kaiben",  "bm_appendix",
    "bm_serious", "bm_sauthor", "bm_summaary", "bm_subject", "bm_allclass"};

// One catalogue for the whole run: a title in either catalogue, one copy, stored MARC text and a
// few order rules; each input rewrites its values through a connection of its own.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Database> db;
    std::unique_ptr<Lookups> lookups;
    ExportForm form;        // the options come from the window's controls as a run takes them
    ExportOptions options;  // read by the builder
    std::unique_ptr<RecordBuilder> builder;

    Fixture() {
        const std::string path = dir.filePath(QStringLiteral("fuzz.db")).toStdString();
        catalogue = std::make_unique<Catalogue>(path);
        catalogue->exec(
            "pragma synchronous = off;"
            "insert into lib_bianma (bm_code, bm_date, bm_price) values (1, '2024-01-02', 12.5);"
            "insert into lib_freebm (bm_code, bm_date, bm_price) values (1, '2024-01-02', 12.5);"
            "insert into lib_tiaoma (tm_code, tm_place, tm_mark, tm_initdate, tm_price)"
            " values (1, '1', '0', '2024-03-01 00:00:00', 9.5);"
            "insert into lib_marc_data (md_code) values (1);"
            "insert into lib_marc_field_rule values ('200', 'a', 1), ('200', 'h', 2),"
            " ('701', 'a', 1), ('701', '4', 5), ('905', 'a', 1), ('905', 'z', 112);");
        db = Database::open(QString::fromStdString("sqlite:" + path), {}, {});
        lookups = std::make_unique<TableLookups>(readCodeTables(*db));
        form.hasTmPrice = true;
        builder = std::make_unique<RecordBuilder>(options, *lookups);
    }
};

// The input's lines; the text of each as UTF-8 for the catalogue, read as GBK.
std::vector<std::string> linesOf(std::string_view input) {
    std::vector<std::string> lines;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        lines.emplace_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    return lines;
}

void bind(sqlite3_stmt* statement, int index, const std::vector<std::string>& lines, Line line,
          bool asBlob = false) {
    if (static_cast<std::size_t>(line) >= lines.size()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    const std::string& raw = lines[line];
    if (asBlob) {
        sqlite3_bind_blob(statement, index, raw.data(), static_cast<int>(raw.size()),
                          SQLITE_TRANSIENT);
        return;
    }
    const std::string text = gbk::toUnicode(raw).toStdString();
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

void run(sqlite3* db, const std::string& sql, const std::vector<std::string>& lines,
         const std::vector<Line>& values, bool firstAsBlob = false) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(statement, static_cast<int>(i + 1), lines, values[i], i == 0 && firstAsBlob);
    if (sqlite3_step(statement) != SQLITE_DONE)
        std::abort();
    sqlite3_finalize(statement);
}

// The title in both catalogues (the shared one keeps its stored MARC text in the row), its
// stored MARC text and its copy.
void writeRow(Fixture& f, const std::vector<std::string>& lines, bool blob) {
    sqlite3* db = f.catalogue->handle();
    std::string set = "set bm_name = ?1, bm_author = ?2, bm_authorsec = ?3, bm_bookno = ?4";
    std::vector<Line> values{kName, kAuthor, kAuthorSec, kBookNo};
    for (const char* column : kOtherColumns) {
        values.push_back(kOther);
        set += std::string(", ") + column + " = ?" + std::to_string(values.size());
    }
    run(db, "update lib_bianma " + set, lines, values, blob);
    values.push_back(kStored);
    run(db, "update lib_freebm " + set + ", bm_othermarc = ?" + std::to_string(values.size()),
        lines, values, blob);
    run(db, "update lib_marc_data set md_data = ?1", lines, {kStored});
    run(db, "update lib_tiaoma set tm_barcode = ?1, tm_place = ?2, tm_cengjia = ?2", lines,
        {kBarcode, kOther});
}

void check(const RecordParts& parts) {
    const std::string record = parts.leader + parts.directory + parts.data + kRecordTerminator;
    const std::vector<std::string> problems = iso2709RecordProblems(record);
    if (problems.empty())
        return;
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    const std::vector<std::string> lines =
        linesOf(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string flags = lines.empty() ? std::string() : lines[kFlags];
    const auto option = [&flags](char c) { return flags.find(c) != std::string::npos; };

    writeRow(fixture, lines, option('b'));
    ExportForm& form = fixture.form;
    form.marcEditSetting = option('m') ? QStringLiteral("1") : QStringLiteral("0");
    form.cbBianMa.ticked = !option('s');
    form.cbFreeBM.ticked = option('s');
    form.grpBar.shown = option('p');
    form.cbGuan.ticked = option('u');
    form.edBarLeft.caption = static_cast<std::size_t>(kPrefix) < lines.size()
                                 ? gbk::toUnicode(lines[kPrefix])
                                 : QString();
    fixture.options = form.snapshot();

    // The title read as a run reads it.
    TitleReader titles(*fixture.db, titleSources(fixture.options), {1});
    const std::optional<SelectedTitle> title = titles.next();
    RecordBuilder& builder = *fixture.builder;
    builder.CopyFindBianMaData(fixture.options.mainCatalogue ? 1 : 2, 1, *title->data);
    // Nothing in a title's own text may cost it its record.
    if (builder.parts().failed()) {
        std::fprintf(stderr, "no record: %s\n", builder.failureReason().c_str());
        std::abort();
    }
    if (builder.parts().fitsIso2709())
        check(builder.parts());
    return 0;
}
