#pragma once

// One spreadsheet line per title: 26 comma-separated columns, the catalogue values followed by
// the number and the list of the title's copies.

#include <optional>
#include <string>

#include "marc/exportoptions.h"
#include "marc/titlereader.h"

class Lookups;

// The spreadsheet header line (without its line end).
std::string spreadsheetHeader();

struct SheetLine {
    std::string text;  // without its line end
    long copies = 0;   // the copies it lists
};

class SheetLineBuilder {
  public:
    SheetLineBuilder(const ExportOptions& options, Lookups& lookups);

    // The line of one title of lib_bianma from what the run read of it, or nothing when its
    // row is gone. A value that cannot be read throws ValueError, a failure of the database
    // DbError.
    std::optional<SheetLine> GetOneRecordForExcel(const TitleData& title);

  private:
    // Appends the copy columns and returns the number of copies listed.
    long appendCopyColumns(std::string& line, const std::vector<Row>& copies) const;

    const ExportOptions& options_;
    Lookups& lookups_;
};
