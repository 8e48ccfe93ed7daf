#include "marc/fieldlist.h"

#include <algorithm>
#include <iterator>

#include <QtEndian>

#include "marc/fieldline.h"

namespace {

// Ordinal byte order, as std::string's operator< gives it. Lines mostly differ within their
// first eight bytes (tag, occurrence, order key), which are compared as one number.
bool lineLess(std::string_view a, std::string_view b) {
    if (a.size() >= 8 && b.size() >= 8) {
        const auto x = qFromBigEndian<quint64>(a.data());
        const auto y = qFromBigEndian<quint64>(b.data());
        if (x != y)
            return x < y;
        return a.substr(8) < b.substr(8);
    }
    return a < b;
}

}  // namespace

void FieldList::clear() {
    for (std::vector<std::string>* lines : {&lines_, &pending_}) {
        for (std::string& line : *lines) {
            if (spare_.size() == kSpareLinesKept)
                break;
            spare_.push_back(std::move(line));
        }
        lines->clear();
    }
    ordered_ = true;
}

std::string FieldList::spareLine() {
    if (spare_.empty())
        return {};
    std::string line = std::move(spare_.back());
    spare_.pop_back();
    return line;
}

void FieldList::addHeader(std::string_view tag, std::string_view occurrence,
                          std::string_view content) {
    std::string line = spareLine();
    headerLine(line, tag, occurrence, content);
    add(std::move(line));
}

void FieldList::addSubfield(std::string_view tag, std::string_view occurrence,
                            std::string_view orderKey, std::string_view code,
                            std::string_view value) {
    std::string line = spareLine();
    subfieldLine(line, tag, occurrence, orderKey, code, value);
    add(std::move(line));
}

void FieldList::add(std::string line) {
    // Most lines come in order: in an ordered list the search would find the end.
    if (ordered_ && pending_.empty() && (lines_.empty() || lineLess(lines_.back(), line))) {
        lines_.push_back(std::move(line));
        return;
    }
    // A short list takes the line at once; a long one lets it wait for the merge.
    if (ordered_ && (!pending_.empty() || lines_.size() >= kInsertedAtOnce)) {
        pending_.push_back(std::move(line));
        return;
    }
    // Plain binary search over the list as it stands: after a renumbering the list may be out
    // of order, and the place a line lands must not depend on anything but this search.
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(lines_.size()) - 1;
    while (low <= high) {
        const std::ptrdiff_t middle = (low + high) / 2;
        if (lineLess(lines_[middle], line))
            low = middle + 1;
        else
            high = middle - 1;
    }
    lines_.insert(lines_.begin() + low, std::move(line));
}

void FieldList::replace(std::size_t index, std::string line) {
    settle();
    // The list stays in order when the new text still sorts between its neighbours.
    if (ordered_ && ((index > 0 && lineLess(line, lines_[index - 1])) ||
                     (index + 1 < lines_.size() && lineLess(lines_[index + 1], line))))
        ordered_ = false;
    lines_[index] = std::move(line);
}

const std::string& FieldList::at(std::size_t index) const {
    settle();
    return lines_[index];
}

std::size_t FieldList::count() const {
    settle();
    return lines_.size();
}

const std::vector<std::string>& FieldList::lines() const {
    settle();
    return lines_;
}

std::size_t FieldList::firstOfTag(std::string_view tag) const {
    settle();
    const auto first = std::partition_point(
        lines_.begin(), lines_.end(),
        [tag](const std::string& line) { return std::string_view(line).substr(0, 3) < tag; });
    return std::size_t(first - lines_.begin());
}

void FieldList::settle() const {
    if (pending_.empty())
        return;
    // Equal lines are the same bytes, so their order among each other does not matter.
    std::sort(pending_.begin(), pending_.end(), lineLess);
    std::vector<std::string> merged;
    merged.reserve(lines_.size() + pending_.size());
    std::merge(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()),
               std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()),
               std::back_inserter(merged), lineLess);
    lines_ = std::move(merged);
    pending_.clear();
}
