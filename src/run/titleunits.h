#pragma once

// What the export writes for one title, built one way for the run and for the preview: the record
// through the mapping and the assembly, in the form the options choose, or the spreadsheet line.

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "marc/exportoptions.h"
#include "marc/recordbuilder.h"
#include "marc/recordwriter.h"
#include "marc/runstate.h"
#include "marc/titlereader.h"
#include "sheet/sheetline.h"

class Database;
class Lookups;

// How the run answers the code-table look-ups (order rules, bindings, currencies): from the
// tables read whole once per run, or one statement per call, the reference the answers from
// the tables are checked against.
enum class LookupMode { Tables, PerCall };

class TitleUnits {
  public:
    TitleUnits(const ExportOptions& options, Database& db, RunState& run, LookupMode lookups);
    ~TitleUnits();

    // What opens and closes the file: the MARCXML collection, the spreadsheet header.
    std::string header() const;
    std::string footer() const;
    // The bytes the file holds for the title (as the run read it), what follows it included;
    // nothing when the title is not written, and then `reason` says why. A failure of the
    // database throws.
    std::optional<std::string> unit(const SelectedTitle& title, QString& reason);
    // The title as the preview shows it (UTF-8): the record in the readable line form, or the
    // spreadsheet line, each with its line end; nothing when the export would not write it, with
    // the reason.
    std::optional<std::string> shown(const SelectedTitle& title, QString& reason);

    // Whether the look-ups met an order rule that is no number.
    bool sawNonNumericOrder() const;
    // Reads the code tables now, so that unit() asks no more of the database, and returns units
    // built alike from what was read, counting in `run`, for another thread; none when the
    // look-ups send a statement per question.
    std::unique_ptr<TitleUnits> readAhead(RunState& run);

  private:
    TitleUnits(const ExportOptions& options, RunState& run, std::unique_ptr<Lookups> lookups);
    // The assembled record of the title, or nothing with the reason.
    const RecordParts* record(const SelectedTitle& title, QString& reason);
    std::optional<std::string> line(const SelectedTitle& title, QString& reason);
    std::optional<std::string> written(const RecordParts& parts, QString& reason) const;

    const ExportOptions& options_;
    std::unique_ptr<Lookups> lookups_;
    RecordBuilder records_;
    SheetLineBuilder lines_;
    std::unique_ptr<RecordWriter> writer_;
    std::unique_ptr<RecordWriter> lineForm_;  // the record as the preview shows it
};
