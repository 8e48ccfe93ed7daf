#pragma once

// The conditions the export options put on copy rows, and the statements that read a title's
// copies for the holdings fields and for the spreadsheet line.

#include <string>
#include <vector>

#include "marc/exportoptions.h"

// The filter's conditions on lib_tiaoma, each complete, in statement order: stores, normal
// copies, registration dates (end day included), barcode range, barcode length. Barcode bounds
// go between quotes with every "'" doubled.
std::vector<std::string> copyConditions(const CopyFilter& filter);

// Barcode, store and registration date of the title's copies in barcode order, with the
// purchase price, shelf and electronic id where the options and the copy table have them.
std::vector<std::string> holdingsCopyStatement(const ExportOptions& options, long long code);

// Barcode and store of the title's copies in barcode order.
std::vector<std::string> sheetCopyStatement(const ExportOptions& options, long long code);
