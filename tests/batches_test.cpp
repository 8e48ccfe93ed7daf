// Reading the titles in batches and building them on two threads changes nothing in the files:
// generated and hostile catalogues exported in every mode with batches of one title, of seven
// and of the default size, and with one builder thread or two, give the same bytes, counters
// and titles left out.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "support/catalogue.h"
#include "support/generator.h"
#include "support/hostile.h"
#include "support/qtapp.h"
#include "support/sameexport.h"

namespace {

struct Mode {
    const char* name;
    std::function<void(ExportForm&)> set;
};

// Every mode of the window, and the options that change what is read of a title.
const std::vector<Mode>& modes() {
    static const std::vector<Mode> all = {
        {"window defaults", [](ExportForm&) {}},
        {"per copy",
         [](ExportForm& f) {
             f.toggleBarcodeLengthGroup(96);
             f.cb905.ticked = true;
         }},
        {"per copy, 905e, usage counts",
         [](ExportForm& f) {
             f.toggleBarcodeLengthGroup(96);
             f.cb905.ticked = true;
             f.cb905e.ticked = true;
             f.cbGuan.ticked = true;
         }},
        {"group mode, usage counts, copy prices, barcode prefix",
         [](ExportForm& f) {
             f.cbGuan.ticked = true;
             f.cbTmPrice.ticked = true;
             f.edBarLeft.caption = QStringLiteral(" ab ");
         }},
        {"no holdings, usage counts",
         [](ExportForm& f) {
             f.cbTiaoma.ticked = false;
             f.cbGuan.ticked = true;
         }},
        {"some stores, normal copies only",
         [](ExportForm& f) {
             f.cbShuKuAll.ticked = false;
             f.cbShuKuAllClick();
             for (std::size_t i = 0; i < f.lstShuKu.items.size(); i += 2)
                 f.lstShuKu.items[i].ticked = true;
         }},
        {"shared catalogue", [](ExportForm& f) { f.selectCatalogue(false); }},
        {"spreadsheet", [](ExportForm& f) { f.switchExportMode(); }},
        {"spreadsheet, barcode length",
         [](ExportForm& f) {
             f.switchExportMode();
             f.toggleBarcodeLengthGroup(96);
             f.cbLen.ticked = true;
             f.cbOnlyLen.selectedIndex = 10;
         }},
    };
    return all;
}

class Batches : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }

    Export exportWith(const QString& catalogue, const Mode& mode, std::size_t titlesPerBatch,
                      int threads = UnitBuilder::threadsOfThisMachine()) {
        CatalogueReading reading;
        reading.titlesPerBatch = titlesPerBatch;
        reading.builderThreads = threads;
        return exportCatalogue(
            catalogue, dir_.filePath(QStringLiteral("out-%1-%2").arg(titlesPerBatch).arg(threads)),
            mode.set, reading);
    }

    // Every mode gives the same export in batches of every size; returns the titles written.
    long expectSameBytes(const QString& catalogue) {
        long written = 0;
        for (const Mode& mode : modes()) {
            SCOPED_TRACE(mode.name);
            const Export one = exportWith(catalogue, mode, 1);
            for (const std::size_t size : {std::size_t(7), TitleReader::kBatchSize}) {
                SCOPED_TRACE("batches of " + std::to_string(size));
                expectSameExport(exportWith(catalogue, mode, size), one);
            }
            written += one.result.written;
        }
        return written;
    }

    // A generated catalogue of more than two batches of the default size.
    QString generated(bool marcEdit) {
        GeneratorOptions options;
        options.titles = 3200;
        options.sharedTitles = 600;
        options.marcEdit = marcEdit;
        const QString path = dir_.filePath("generated.db");
        generateCatalogue(path.toStdString(), options);
        return path;
    }

    QTemporaryDir dir_;
};

TEST_F(Batches, GeneratedCataloguesGiveTheSameBytes) {
    for (const bool marcEdit : {true, false}) {
        SCOPED_TRACE(marcEdit ? "MARC editing" : "no MARC editing");
        EXPECT_GT(expectSameBytes(generated(marcEdit)), 5000);
    }
}

// Whatever the machine has: a second builder thread takes titles of every batch, and the file,
// the counters and the titles left out are those of one thread.
TEST_F(Batches, OneBuilderThreadAndTwoGiveTheSameExport) {
    const QString path = generated(true);
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        const Export one = exportWith(path, mode, TitleReader::kBatchSize, 1);
        const Export two = exportWith(path, mode, TitleReader::kBatchSize, 2);
        expectSameExport(two, one);
        EXPECT_EQ(two.result.outcome, ExportResult::Outcome::Finished);
        EXPECT_GT(two.result.written, 0);
    }
    // The defaults select titles of several batches.
    EXPECT_GT(exportWith(path, modes().front(), TitleReader::kBatchSize, 2).result.titles,
              2 * long(TitleReader::kBatchSize));
}

TEST_F(Batches, HostileCataloguesGiveTheSameBytes) {
    struct Variant {
        const char* name;
        HostileOptions options;
    };
    HostileOptions plain;
    HostileOptions noEditing;
    noEditing.marcEditing = false;
    HostileOptions leanCopies;
    leanCopies.schema.tmPrice = leanCopies.schema.tmCengjia = leanCopies.schema.tmDianziId = false;
    HostileOptions noRules;
    noRules.schema.fieldRules = false;
    for (const Variant& v : {Variant{"MARC editing", plain}, Variant{"no MARC editing", noEditing},
                             Variant{"without the optional copy columns", leanCopies},
                             Variant{"without order rules", noRules}}) {
        SCOPED_TRACE(v.name);
        const QString path = dir_.filePath("hostile.db");
        buildHostileCatalogue(path.toStdString(), v.options);
        expectSameBytes(path);
    }
}

}  // namespace
