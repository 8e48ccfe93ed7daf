#pragma once

// The sorted list of field lines of one record (`lstTmp`). A field line is
//   positions 1-3 tag, 4-6 occurrence number, 7-9 order key ("000" on a header line), ",",
//   subfield code (blank on a header line), ",", content.
// Lines compare in ordinal byte order.

#include <cstddef>
#include <string>
#include <vector>

class FieldList {
  public:
    void clear() { lines_.clear(); }
    // Inserts at the place a binary search over the list as it stands finds (the list may be
    // out of order after a renumbering; the search does not care).
    void add(std::string line);
    // The new text takes the old line's position; the list is not re-sorted.
    void replace(std::size_t index, std::string line) { lines_[index] = std::move(line); }
    const std::string& at(std::size_t index) const { return lines_[index]; }
    std::size_t count() const { return lines_.size(); }
    const std::vector<std::string>& lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};
