#pragma once

// Walking GBK text by whole characters. The second byte of a double-byte character can be any
// of 0x40..0xFE but 0x7F, so it may look like "[", "|", "a" or half of another character: every
// search, walk, split or case change over GBK text goes character by character with this.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace gbk {

// True when the byte opens a double-byte character (0x81..0xFE).
constexpr bool isLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// True when the byte can close a double-byte character (0x40..0xFE but 0x7F).
constexpr bool isTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The byte length of the character that starts at `at`: 2 for a lead byte followed by a byte
// that can close it, else 1 (a stray lead byte never swallows the ASCII byte after it); 0 at
// the end.
constexpr std::size_t charLength(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return 0;
    return at + 1 < text.size() && isLeadByte(static_cast<unsigned char>(text[at])) &&
                   isTrailByte(static_cast<unsigned char>(text[at + 1]))
               ? 2
               : 1;
}

// The characters of a text, one view each, from a character boundary on:
//   for (std::string_view c : gbk::Chars(text)) ...
class Chars {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        constexpr iterator() = default;
        constexpr iterator(std::string_view text, std::size_t at)
            : text_(text), at_(at), length_(charLength(text, at)) {}

        constexpr std::string_view operator*() const { return text_.substr(at_, length_); }
        // Where the character starts in the text.
        constexpr std::size_t position() const { return at_; }
        constexpr iterator& operator++() {
            at_ += length_;
            length_ = charLength(text_, at_);
            return *this;
        }
        constexpr iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        constexpr bool operator==(const iterator& other) const { return at_ == other.at_; }

      private:
        std::string_view text_;
        std::size_t at_ = 0;
        std::size_t length_ = 0;
    };

    constexpr explicit Chars(std::string_view text, std::size_t from = 0)
        : text_(text), from_(from < text.size() ? from : text.size()) {}
    constexpr iterator begin() const { return iterator(text_, from_); }
    constexpr iterator end() const { return iterator(text_, text_.size()); }

  private:
    std::string_view text_;
    std::size_t from_;
};

}  // namespace gbk
