#pragma once

// The sorted list of field lines of one record (`lstTmp`). A field line is
//   positions 1-3 tag, 4-6 occurrence number, 7-9 order key ("000" on a header line), ",",
//   subfield code (blank on a header line), ",", content.
// Lines compare in ordinal byte order. A merge may leave the list out of order (a renumbered
// field stands where its old number put it), but never out of the order of the tags.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class FieldList {
  public:
    void clear();
    // Inserts at the place a binary search over the list as it stands finds (the list may be
    // out of order after a renumbering; the search does not care).
    void add(std::string line);
    // The same for a line built here (see fieldline.h) in the room of a line of an earlier
    // record: records are much alike, and the room saves an allocation per line.
    void addHeader(std::string_view tag, std::string_view occurrence, std::string_view content);
    void addSubfield(std::string_view tag, std::string_view occurrence, std::string_view orderKey,
                     std::string_view code, std::string_view value);
    // The new text takes the old line's position; the list is not re-sorted.
    void replace(std::size_t index, std::string line);
    const std::string& at(std::size_t index) const;
    std::size_t count() const;
    const std::vector<std::string>& lines() const;
    // The index of the first line whose tag (its first three bytes) does not sort before `tag`.
    std::size_t firstOfTag(std::string_view tag) const;

  private:
    // Lines added to a long list while it is in order wait here and are merged in at the next
    // read: in an ordered list the search finds the place a sort finds, and one merge costs
    // what one insertion in the middle costs.
    static constexpr std::size_t kInsertedAtOnce = 256;
    // Lines of earlier records kept for their room; a record of very many lines leaves no more
    // than this many behind.
    static constexpr std::size_t kSpareLinesKept = 1024;
    void settle() const;
    std::string spareLine();

    mutable std::vector<std::string> lines_;
    mutable std::vector<std::string> pending_;
    std::vector<std::string> spare_;
    bool ordered_ = true;
};
