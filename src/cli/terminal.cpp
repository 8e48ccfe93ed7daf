/*
 * Counts terminal columns, one or two per code point, and breaks text into lines by those counts,
 * with wrapped measuring each word through displayWidth.
 */
#include "cli/terminal.h"

#include <QStringList>

namespace {

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

int displayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += isWide(c) ? 2 : 1;
    return width;
}

QString wrapped(const QString& text, int indent, int width, int firstColumn) {
    QString result;
    int column = firstColumn;
    bool lineStarted = false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int wordWidth = displayWidth(word);
        // A line breaks only after a word is on it, so an overlong word still stands alone; at
        // column 7 with width 10, a 3-column word needs 7+1+3=11 and moves down.
        if (lineStarted && column + 1 + wordWidth > width) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineStarted = false;
        }
        if (lineStarted) {
            result += QLatin1Char(' ');
            ++column;
        }
        result += word;
        column += wordWidth;
        lineStarted = true;
    }
    return result;
}
