#pragma once

// Runs the real MARC readers of the machine on ISO 2709 bytes, so tests can let them judge our
// records: yaz-marcdump and Perl MARC::Record.

#include <string>

struct ReaderReport {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// yaz-marcdump -f GBK -t UTF-8 on the records (without line ends between them).
ReaderReport yazMarcDump(const std::string& records);

// MARC::File::USMARC reads every record; the output lists "records: N" and one "warning: ..."
// line per problem MARC::Record reports.
ReaderReport perlMarcRecord(const std::string& records);
