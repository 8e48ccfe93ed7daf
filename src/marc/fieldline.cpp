#include "marc/fieldline.h"

std::string withoutSeparators(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\x1D' || c == '\x1E' || c == '\x1F')
            c = ' ';
    }
    return out;
}

std::string headerLine(std::string_view tag, std::string_view occurrence,
                       std::string_view content) {
    std::string line;
    line.reserve(12 + content.size());
    line.append(tag).append(occurrence).append("000, ,").append(withoutSeparators(content));
    return line;
}

std::string subfieldLine(std::string_view tag, std::string_view occurrence,
                         std::string_view orderKey, std::string_view code, std::string_view value) {
    std::string line;
    line.reserve(12 + value.size());
    line.append(tag).append(occurrence).append(orderKey).append(",").append(code).append(",");
    line.append(withoutSeparators(value));
    return line;
}

std::string occurrenceNumber(long n) {
    const std::string text = std::to_string(1000 + n % 1000);
    return text.substr(text.size() - 3);
}
