#pragma once

// The rows of the hostile catalogues (hostile.h): what their columns hold, apart from how the
// catalogue is built from them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hostilerows {

using Value = std::optional<std::string>;  // std::nullopt goes in as NULL
using Row = std::vector<std::pair<const char*, Value>>;

std::string repeated(const std::string& text, int times);

// Stored MARC text: every item followed by 0x1F.
std::string storedItems(const std::vector<std::string>& items);

// Every text column of a catalogue row holding hostile text; the caller overrides a few.
Row separatorsRow(long long code, bool mainCatalogue);

Row plainChineseRow(long long code, const std::string& name, bool mainCatalogue);

// Every text column with GBK-extension characters, next to real brackets, role words and "·".
Row extensionRow(long long code, bool mainCatalogue);

// Stored MARC text no reader should see as it stands: two 200 headers, a header without
// subfields, indicators that are no letters or digits, tags that are no tags (a quote, a NUL,
// "00" and a letter, a Chinese character) and codes that are no codes.
std::string oddStoredItems();

// Title and author with characters GBK lacks.
Row outsideGbkRow(long long code);

// A 200 field of more than 9,999 bytes.
Row longTitleRow(long long code);

}  // namespace hostilerows
