#pragma once

// One spreadsheet line per title: 26 comma-separated columns, the catalogue values followed by
// the number and the list of the title's copies.

#include <optional>
#include <string>

#include "marc/exportoptions.h"
#include "marc/runstate.h"
#include "marc/titlereader.h"

class Lookups;

// The spreadsheet header line (without its line end).
std::string spreadsheetHeader();

class SheetLineBuilder {
  public:
    SheetLineBuilder(const ExportOptions& options, RunState& run, Lookups& lookups);

    // The line of one title of lib_bianma from what the run read of it, or nothing when its
    // row is gone. Adds one to the copy counter per copy listed. A value that cannot be read
    // throws ValueError, a failure of the database DbError.
    std::optional<std::string> GetOneRecordForExcel(const TitleData& title);

  private:
    std::string copyColumns(const std::vector<Row>& copies);

    const ExportOptions& options_;
    RunState& run_;
    Lookups& lookups_;
};
