#pragma once

// A small catalogue for the record check: one title for each kind of finding, and titles that
// look odd but are sound (a hyphenated ISBN-13, an ISBN-10 ending in X, a title in rare
// characters that GBK holds), which the check must not report. Checked with MARC editing on and
// the copies' purchase prices in the records (--purchase-price, 导出采购价).

#include <utility>
#include <vector>

#include "marc/recordcheck.h"

class Catalogue;

// Adds the titles, their copies, the stores and the setting "MARC editing on".
void addCheckTitles(Catalogue& cat);

// What the check finds in those titles, by title code, in the order of the report.
std::vector<std::pair<long long, FindingKind>> expectedCheckFindings();

// A sound ISBN-13 with hyphens for `n` (0 to 99999), different for each.
std::string soundIsbn(int n);
