#pragma once

// An export of a catalogue through the window's model, and the comparison of two exports that
// must agree: the files byte for byte, the counters, the titles left out and the notes.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "db/database.h"
#include "form/exportform.h"
#include "run/exportrun.h"
#include "support/files.h"

class QuietSurface : public ExportSurface {
  public:
    bool processPendingInput() override { return true; }
    void showMessage(const QString&, MessageIcon, const QString&) override {}
    void showErrorReport(const QString&) override {}
};

struct Export {
    ExportResult result;
    std::string file;
    long statements = 0;  // what the run sent
};

// Exports the catalogue (`sqlite:` path) with the window's defaults changed by `options` into
// `output`, reading it the way `reading` says.
inline Export exportCatalogue(const QString& catalogue, const QString& output,
                              const std::function<void(ExportForm&)>& options,
                              const CatalogueReading& reading) {
    const std::unique_ptr<Database> db = Database::open("sqlite:" + catalogue, {}, {});
    ExportForm form;
    form.FormCreate(*db, QDateTime::currentDateTime(), QFileInfo(output).path() + "/", 96);
    options(form);
    form.edFileName.caption = output;
    QuietSurface surface;
    Export made;
    const long before = db->statementsExecuted();
    made.result = bbtExportClick(form, *db, surface, reading);
    made.statements = db->statementsExecuted() - before;
    made.file = readAll(output);
    return made;
}

inline void expectSameExport(const Export& actual, const Export& reference) {
    EXPECT_EQ(actual.result.outcome, reference.result.outcome);
    EXPECT_EQ(actual.result.titles, reference.result.titles);
    EXPECT_EQ(actual.result.copies, reference.result.copies);
    EXPECT_EQ(actual.result.written, reference.result.written);
    EXPECT_EQ(actual.file.size(), reference.file.size());
    EXPECT_TRUE(actual.file == reference.file) << "the files differ";
    const auto& left = actual.result.notWritten;
    const auto& right = reference.result.notWritten;
    EXPECT_EQ(left.size(), right.size());
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        EXPECT_EQ(left[i].code, right[i].code);
        EXPECT_EQ(left[i].reason, right[i].reason);
    }
    EXPECT_EQ(actual.result.notes, reference.result.notes);
}
