#pragma once

// The conditions the export options put on copy rows.

#include <string>
#include <vector>

#include "marc/exportoptions.h"

// The filter's conditions on lib_tiaoma, each complete, in statement order: stores, normal
// copies, registration dates (end day included), barcode range, barcode length. Barcode bounds
// go between quotes with every "'" doubled.
std::vector<std::string> copyConditions(const CopyFilter& filter);
