#pragma once

// One title read as a run reads it (TitleReader, with what the options ask for), for the tests
// of the record building and the spreadsheet line.

#include "db/database.h"
#include "marc/titlereader.h"

inline TitleData readTitle(Database& db, const ExportOptions& options, long long code) {
    TitleReader reader(db, titleSources(options), {code});
    return *reader.next()->data;
}
