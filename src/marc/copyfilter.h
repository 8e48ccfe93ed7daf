#pragma once

// The conditions the export options put on copy rows, and what a run reads of each title.

#include <string>
#include <vector>

#include "marc/exportoptions.h"
#include "marc/titlereader.h"

// The filter's conditions on lib_tiaoma, each complete, in statement order: stores, normal
// copies, registration dates (end day included), barcode range, barcode length. Barcode bounds
// go between quotes with every "'" doubled.
std::vector<std::string> copyConditions(const CopyFilter& filter);

// What a run reads of each selected title: its catalogue row (the spreadsheet always lists the
// main catalogue); the copies the holdings fields or the spreadsheet line list, with the
// columns they read (barcode, store, registration date, and the purchase price, shelf and
// electronic id where the options and the copy table have them), under the copy filter, in
// barcode order; the stored MARC text that MARC editing merges; the usage counts that the
// holdings fields carry.
TitleSources titleSources(const ExportOptions& options);
