#pragma once

// What the export writes for one title, built one way for the run and for the preview: the record
// through the mapping and the assembly, in the form the options choose, or the spreadsheet line.

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "marc/exportoptions.h"
#include "marc/recordbuilder.h"
#include "marc/recordcheck.h"
#include "marc/recordwriter.h"
#include "marc/titlereader.h"
#include "sheet/sheetline.h"

class Lookups;

// What the file holds for one title, with the copies its building counted.
struct TitleUnit {
    // The bytes, what follows the title included; nothing when the title is not written.
    std::optional<std::string> bytes;
    QString reason;   // why the title is not written
    long copies = 0;  // for the copy counter; counted also for a title left out after them
};

class TitleUnits {
  public:
    // The units ask `lookups`, which outlive them, for the code-table values.
    TitleUnits(const ExportOptions& options, Lookups& lookups);
    ~TitleUnits();
    TitleUnits(const TitleUnits&) = delete;
    TitleUnits& operator=(const TitleUnits&) = delete;

    // What opens and closes the file: the MARCXML collection, the spreadsheet header.
    std::string header() const;
    std::string footer() const;
    // The title's unit, from what the run read of it. A failure of the database throws.
    TitleUnit unit(const SelectedTitle& title);
    // The title's unit as the check sees it: the record built as unit() builds it, the reason
    // when it would not be written, the findings of the record's rules in `check`; no bytes.
    TitleUnit checked(const SelectedTitle& title, int latestYear, TitleCheck& check);
    // The title as the preview shows it (UTF-8): the record in the readable line form, or the
    // spreadsheet line, each with its line end; nothing when the export would not write it, with
    // the reason.
    std::optional<std::string> shown(const SelectedTitle& title, QString& reason);

  private:
    // The assembled record of the title, or nothing with the reason.
    const RecordParts* record(const SelectedTitle& title, QString& reason);
    std::optional<SheetLine> line(const SelectedTitle& title, QString& reason);
    std::optional<std::string> written(const RecordParts& parts, QString& reason) const;

    const ExportOptions& options_;
    RecordBuilder records_;
    SheetLineBuilder lines_;
    std::unique_ptr<RecordWriter> writer_;
    std::unique_ptr<RecordWriter> lineForm_;  // the record as the preview shows it
    RecordChecker checker_;
};
