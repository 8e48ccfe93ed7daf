// Reading the titles in batches changes nothing in the files: generated and hostile catalogues
// exported in every mode with batches of one title, of seven and of the default size give the
// same bytes, counters and titles left out.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "export/exportform.h"
#include "export/exportrun.h"
#include "support/catalogue.h"
#include "support/generator.h"
#include "support/hostile.h"
#include "support/qtapp.h"

namespace {

class QuietSurface : public ExportSurface {
  public:
    bool processPendingInput() override { return true; }
    void showMessage(const QString&, MessageIcon, const QString&) override {}
    void showErrorReport(const QString&) override {}
};

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
}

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

    struct Export {
        ExportResult result;
        std::string file;
    };

    Export exportWith(const QString& catalogue, const Mode& mode, std::size_t titlesPerBatch) {
        const std::unique_ptr<Database> db = Database::open("sqlite:" + catalogue, {}, {});
        ExportForm form;
        form.FormCreate(*db, QDateTime::currentDateTime(), dir_.path() + "/", 96);
        mode.set(form);
        form.edFileName.caption = dir_.filePath("out-" + QString::number(titlesPerBatch));
        QuietSurface surface;
        CatalogueReading reading;
        reading.titlesPerBatch = titlesPerBatch;
        Export made;
        made.result = bbtExportClick(form, *db, surface, reading);
        made.file = readAll(form.edFileName.caption);
        return made;
    }

    // Every mode gives the same export in batches of every size; returns the titles written.
    long expectSameBytes(const QString& catalogue) {
        long written = 0;
        for (const Mode& mode : modes()) {
            SCOPED_TRACE(mode.name);
            const Export one = exportWith(catalogue, mode, 1);
            for (const std::size_t size : {std::size_t(7), TitleReader::kBatchSize}) {
                SCOPED_TRACE("batches of " + std::to_string(size));
                const Export many = exportWith(catalogue, mode, size);
                EXPECT_EQ(many.result.outcome, one.result.outcome);
                EXPECT_EQ(many.result.titles, one.result.titles);
                EXPECT_EQ(many.result.copies, one.result.copies);
                EXPECT_EQ(many.result.written, one.result.written);
                EXPECT_EQ(many.file.size(), one.file.size());
                EXPECT_TRUE(many.file == one.file) << "the files differ";
                EXPECT_EQ(many.result.notWritten.size(), one.result.notWritten.size());
                for (std::size_t i = 0;
                     i < one.result.notWritten.size() && i < many.result.notWritten.size(); ++i) {
                    EXPECT_EQ(many.result.notWritten[i].code, one.result.notWritten[i].code);
                    EXPECT_EQ(many.result.notWritten[i].reason, one.result.notWritten[i].reason);
                }
                EXPECT_EQ(many.result.notes, one.result.notes);
            }
            written += one.result.written;
        }
        return written;
    }

    QTemporaryDir dir_;
};

TEST_F(Batches, GeneratedCataloguesGiveTheSameBytes) {
    for (const bool marcEdit : {true, false}) {
        SCOPED_TRACE(marcEdit ? "MARC editing" : "no MARC editing");
        GeneratorOptions generated;
        generated.titles = 1100;  // more than two batches of the default size
        generated.sharedTitles = 600;
        generated.marcEdit = marcEdit;
        const QString path = dir_.filePath("generated.db");
        generateCatalogue(path.toStdString(), generated);
        EXPECT_GT(expectSameBytes(path), 5000);
    }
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
