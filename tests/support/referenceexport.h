#pragma once

// The export as the record building gives it title by title on one thread, reading one title
// at a time and sending a statement for every code-table question: the reference that the run's
// batches, its code tables read whole and its two builder threads are checked against.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "form/exportform.h"
#include "marc/titlereader.h"
#include "run/exportrun.h"
#include "run/selection.h"
#include "run/titleunits.h"
#include "support/querylookups.h"
#include "support/sameexport.h"

// The catalogue (`sqlite:` path) with the window's defaults changed by `options`. A failure of
// the database leaves no file (kMissingFile), as the run leaves none where there was none.
inline Export referenceExport(const QString& catalogue,
                              const std::function<void(ExportForm&)>& options) {
    const std::unique_ptr<Database> db = Database::open("sqlite:" + catalogue, {}, {});
    ExportForm form;
    form.FormCreate(*db, QDateTime::currentDateTime(), QString(), 96);
    options(form);
    Export made;
    made.file = kMissingFile;
    ExportResult& result = made.result;
    if (!checkOptions(form).isEmpty()) {
        result.outcome = ExportResult::Outcome::CheckFailed;
        return made;
    }
    const ExportOptions chosen = form.snapshot();
    const long before = db->statementsExecuted();
    try {
        SelectedCodes selected = selectTitleCodes(*db, selectionStatement(chosen));
        result.selected = long(selected.size());
        const std::unique_ptr<Lookups> lookups = makeQueryLookups(*db);
        TitleUnits units(chosen, *lookups);
        std::string file = units.header();
        for (const QString& key : selected.unreadable) {
            result.notWritten.push_back({0, kUnreadableKeyReason, key});
            ++result.titles;
        }
        TitleReader titles(*db, titleSources(chosen), std::move(selected.codes), 1);
        while (const std::optional<SelectedTitle> title = titles.next()) {
            const TitleUnit unit = units.unit(*title);
            result.copies += unit.copies;
            if (unit.bytes) {
                file += *unit.bytes;
                ++result.written;
            } else {
                result.notWritten.push_back({title->code, unit.reason, {}});
            }
            ++result.titles;
        }
        file += units.footer();
        if (lookups->sawNonNumericOrder())
            result.notes << kNonNumericOrderNote;
        // Titles selected and none written: no file, as an earlier one is kept.
        if (result.selected > 0 && result.written == 0)
            result.outcome = ExportResult::Outcome::NothingWritten;
        else
            made.file = std::move(file);
    } catch (const DbError& e) {
        result.outcome = ExportResult::Outcome::DatabaseFailed;
        result.cause = QString::fromUtf8(e.what());
    }
    made.statements = db->statementsExecuted() - before;
    return made;
}
