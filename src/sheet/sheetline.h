#pragma once

// One spreadsheet line per title: 26 comma-separated columns, the catalogue values followed by
// the number and the list of the title's copies.

#include <memory>
#include <optional>
#include <string>

#include "marc/exportoptions.h"
#include "marc/runstate.h"

class Database;
class Lookups;
class Query;

// The spreadsheet header line (without its line end).
std::string spreadsheetHeader();

class SheetLineBuilder {
  public:
    SheetLineBuilder(Database& db, const ExportOptions& options, RunState& run, Lookups& lookups);
    ~SheetLineBuilder();

    // The line of one title of lib_bianma, or nothing when its row is gone. Adds one to the
    // copy counter per copy row read. Database failures throw DbError.
    std::optional<std::string> GetOneRecordForExcel(long long code);

  private:
    std::string copyColumns(long long code);

    const ExportOptions& options_;
    RunState& run_;
    Lookups& lookups_;
    std::unique_ptr<Query> qrBianMa_;
    std::unique_ptr<Query> qrTmp_;
};
