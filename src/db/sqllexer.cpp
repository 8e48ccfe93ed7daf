#include "db/sqllexer.h"

#include <QStringView>

namespace sqllexer {

qsizetype skipBlanks(const QString& s, qsizetype i) {
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

qsizetype wordEnd(const QString& s, qsizetype i) {
    while (i < s.size() && isIdentChar(s[i]))
        ++i;
    return i;
}

bool wordIs(const QString& s, qsizetype begin, qsizetype end, QLatin1StringView word) {
    // Keywords are ASCII: comparing their letters directly is much cheaper than Qt's
    // case-insensitive comparison, and the scans compare every word of every statement.
    if (end - begin != word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = s[begin + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

qsizetype skipNonCode(const QString& s, qsizetype i) {
    const QChar c = s[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
        const QChar close = c == u'[' ? u']' : c;
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s[j] == close) {
                // A doubled closing character stands for itself inside the literal.
                if (j + 1 < s.size() && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return s.size();
    }
    if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
        const qsizetype end = s.indexOf(u'\n', i);
        return end < 0 ? s.size() : end;
    }
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QLatin1StringView("*/"), i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    return i;
}

}  // namespace sqllexer
