#include "marc/fieldline.h"

#include <algorithm>

namespace {

// The control bytes 0x00-0x1F (the separators among them) and DEL; none is ever part of a GBK
// character, whose second byte is 0x40 or above and never 0x7F.
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20u || c == '\x7F';
}

// Copies `value` to `out` with its control bytes as blanks; returns the end of what it wrote.
// Every byte is written, without a branch, so that the compiler makes a vector loop of it: every
// value of every record passes here.
char* copyClean(std::string_view value, char* out) {
    for (const char c : value)
        *out++ = isControl(c) ? ' ' : c;
    return out;
}

char* copy(std::string_view text, char* out) {
    return std::copy(text.begin(), text.end(), out);
}

}  // namespace

void appendWithoutControls(std::string& out, std::string_view value) {
    const std::size_t start = out.size();
    out.resize(start + value.size());
    copyClean(value, out.data() + start);
}

// The lines are written into a string of their final size: most lines are short, and appending
// piece by piece costs more than the bytes themselves.
void headerLine(std::string& line, std::string_view tag, std::string_view occurrence,
                std::string_view content) {
    static constexpr std::string_view kHeaderKey = "000, ,";
    line.resize(tag.size() + occurrence.size() + kHeaderKey.size() + content.size());
    char* out = copyClean(tag, line.data());
    out = copy(occurrence, out);
    out = copy(kHeaderKey, out);
    copyClean(content, out);
}

std::string headerLine(std::string_view tag, std::string_view occurrence,
                       std::string_view content) {
    std::string line;
    headerLine(line, tag, occurrence, content);
    return line;
}

void subfieldLine(std::string& line, std::string_view tag, std::string_view occurrence,
                  std::string_view orderKey, std::string_view code, std::string_view value) {
    line.resize(tag.size() + occurrence.size() + orderKey.size() + code.size() + value.size() + 2);
    char* out = copyClean(tag, line.data());
    out = copy(occurrence, out);
    out = copy(orderKey, out);
    *out++ = ',';
    out = copyClean(code, out);
    *out++ = ',';
    copyClean(value, out);
}

std::string subfieldLine(std::string_view tag, std::string_view occurrence,
                         std::string_view orderKey, std::string_view code, std::string_view value) {
    std::string line;
    subfieldLine(line, tag, occurrence, orderKey, code, value);
    return line;
}

std::string occurrenceNumber(long n) {
    const std::string text = std::to_string(1000 + n % 1000);
    return text.substr(text.size() - 3);
}
