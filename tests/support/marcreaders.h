#pragma once

// Runs the real MARC readers of the machine on ISO 2709 bytes, so tests can let them judge our
// records: yaz-marcdump and Perl MARC::Record.

#include <string>
#include <string_view>
#include <vector>

#include "iso2709check.h"

struct ReaderReport {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// yaz-marcdump -f GBK -t UTF-8 on the records (without line ends between them).
ReaderReport yazMarcDump(const std::string& records);

// MARC::File::USMARC reads every record; the output lists "records: N" and one "warning: ..."
// line per problem MARC::Record reports.
ReaderReport perlMarcRecord(const std::string& records);

// An export file with the CR LF after every record terminator removed: the records back to back,
// as ISO 2709 readers expect them.
std::string withoutRecordLineEnds(std::string_view file);

// What both readers made of a whole export file.
struct FileReading {
    long yazRecords = 0;
    long perlRecords = 0;
    // Every complaint: a reader's non-zero exit, yaz-marcdump's remarks on a record, each
    // MARC::Record warning, any Perl warning, and every problem of the strict ISO 2709 reading
    // (iso2709check.h: whole GBK in every field). Empty when the file is sound to all three.
    std::vector<std::string> problems;
    // "N WANT: value" (N the record's number from 1, values in UTF-8), for every field or subfield
    // named in `wanted`, as MARC::Record reads them.
    std::vector<std::string> values;
    // yaz-marcdump's line format of the records, in UTF-8.
    std::string yazText;
};

// Runs yaz-marcdump on the records without their line ends and MARC::Record on the file as it is,
// and reads the file strictly.
// `wanted` names control fields ("001") or subfields ("200a", "905b") whose values are listed.
// GBK records are converted by yaz-marcdump ("-f GBK -t UTF-8"); UTF-8 ones are read as they are.
FileReading readExportFile(const std::string& file, const std::vector<std::string>& wanted = {},
                           MarcEncoding encoding = MarcEncoding::Gbk);

// What marc4j's permissive reader (Debian's libmarc4j-java), the reader of many receiving
// systems, made of an export file: the records it read and every error it noted on them (a
// subfield of zero length, a broken directory, ...), less the two remarks it makes on every
// CNMARC record by design (MARC 21's "4500" at leader 20-23, and in UTF-8 its character coding
// mark at leader 9).
struct Marc4jReading {
    long records = 0;
    std::vector<std::string> problems;
};
Marc4jReading readWithMarc4j(const std::string& file, MarcEncoding encoding = MarcEncoding::Gbk);

// A MARCXML file read by yaz-marcdump ("-i marcxml"), checked by xmllint for well-formedness
// and read strictly (marcxmlcheck.h: the schema's leader pattern, no subfield without data);
// perlRecords stays 0 and values empty.
FileReading readMarcXmlFile(const std::string& file);
