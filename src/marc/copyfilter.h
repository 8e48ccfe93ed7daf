#pragma once

// The statements that read a title's copies for the holdings fields and for the spreadsheet
// line, with the conditions the export options impose on the copies: one statement line per
// condition, each starting with " and".

#include <string>
#include <vector>

class ExportForm;

// Stores (when `storeIds` is not empty), normal copies, registration dates (end day included)
// and barcode range, all only for the main catalogue with holdings ticked; then the barcode
// length of the length group. Barcode bounds go between quotes with every "'" doubled.
std::vector<std::string> copyFilterLines(const ExportForm& form, const std::string& storeIds);

// What goes in front of every barcode written: the text of edBarLeft, trimmed, a-z in capitals.
std::string barcodePrefix(const ExportForm& form);

// Whether the holdings fields take each copy's own purchase price.
bool copyPricesWanted(const ExportForm& form);

// Barcode, store and registration date of the title's copies in barcode order, with the
// purchase price, shelf and electronic id where the options and the copy table have them.
std::vector<std::string> holdingsCopyStatement(const ExportForm& form, const std::string& storeIds,
                                               long long code);

// Barcode and store of the title's copies in barcode order.
std::vector<std::string> sheetCopyStatement(const ExportForm& form, const std::string& storeIds,
                                            long long code);
