#include "marc/fieldline.h"

namespace {

bool isSeparator(char c) {
    return static_cast<unsigned char>(c) - 0x1Du < 3u;
}

void appendClean(std::string& out, std::string_view value) {
    const std::size_t start = out.size();
    out.append(value);
    // Every byte is written, without a branch, so that the compiler makes a vector loop of it:
    // every value of every record passes here.
    char* const end = out.data() + out.size();
    for (char* c = out.data() + start; c != end; ++c)
        *c = isSeparator(*c) ? ' ' : *c;
}

}  // namespace

std::string withoutSeparators(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    appendClean(out, value);
    return out;
}

std::string headerLine(std::string_view tag, std::string_view occurrence,
                       std::string_view content) {
    std::string line;
    line.reserve(12 + content.size());
    appendClean(line, tag);
    line.append(occurrence).append("000, ,");
    appendClean(line, content);
    return line;
}

std::string subfieldLine(std::string_view tag, std::string_view occurrence,
                         std::string_view orderKey, std::string_view code, std::string_view value) {
    std::string line;
    line.reserve(12 + value.size());
    appendClean(line, tag);
    line.append(occurrence).append(orderKey).append(",");
    appendClean(line, code);
    line.append(",");
    appendClean(line, value);
    return line;
}

std::string occurrenceNumber(long n) {
    const std::string text = std::to_string(1000 + n % 1000);
    return text.substr(text.size() - 3);
}
