#include "marc/fieldlist.h"

#include <cstddef>

void FieldList::add(std::string line) {
    // Plain binary search over the list as it stands: after a renumbering the list may be out
    // of order, and the place a line lands must not depend on anything but this search.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        if (lines_[middle] < line)
            low = middle + 1;
        else
            high = middle - 1;
    }
    lines_.insert(lines_.begin() + low, std::move(line));
}
