#pragma once

// The batch command's flags: each one stands for a state of a control of the export window;
// everything not given keeps the window's default.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "db/connectlimits.h"
#include "marc/recordwriter.h"

class ExportForm;

struct CliOptions {
    std::optional<QString> source, user, password;
    ConnectLimits limits;  // --login-timeout, --timeout
    QString output;
    bool csv = false;
    RecordForm recordForm = RecordForm::Iso2709Gbk;
    std::optional<bool> mainCatalogue;
    std::optional<QDate> from, to;
    std::optional<bool> copyDates;   // --date-basis copies / catalogue
    std::optional<QString> classes;  // upper-case letters
    std::optional<QStringList> stores;
    std::optional<QString> barcodeFrom, barcodeTo;
    bool anyLengthRange = false;
    std::optional<int> barcodeLength;
    bool perCopy = false;
    bool with905e = false;
    bool noHoldings = false;
    bool allCopies = false;
    bool purchasePrice = false;
    bool isbnOnly = false;
    bool usageCounts = false;
    std::optional<QString> barcodePrefix;
    std::optional<int> agency;  // 0: default, 1: institution, 2: the name below
    QString agencyName;
    bool dryRun = false;
    std::optional<long> preview;  // titles to show
    bool check = false;           // the check instead of the export
    bool stats = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct ParsedArguments {
    CliOptions options;
    QString error;  // a usage error, empty when the arguments are fine
};

// `arguments` includes the program name, as QCoreApplication::arguments() gives it. The usage
// errors are in Chinese.
ParsedArguments parseArguments(const QStringList& arguments);

// Sets the form, after its creation, as the flags say and applies the window's rules. Returns
// an error text when a flag names something the catalogue does not have (an unknown store id).
QString applyOptions(const CliOptions& options, ExportForm& form);
