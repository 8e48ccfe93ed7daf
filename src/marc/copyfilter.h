#pragma once

// The conditions on a title's copies that the export options impose on the holdings fields and
// on the spreadsheet line: one statement line per condition, each starting with " and".

#include <string>
#include <vector>

class ExportForm;

// Stores (when `storeIds` is not empty), normal copies, registration dates (end day included)
// and barcode range, all only for the main catalogue with holdings ticked; then the barcode
// length of the length group. Barcode bounds go between quotes with every "'" doubled.
std::vector<std::string> copyFilterLines(const ExportForm& form, const std::string& storeIds);
