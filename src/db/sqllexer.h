#pragma once

// The few lexical rules of SQL that the SQLite layer needs to find its way through a statement:
// words, blanks, and the parts that are never code (quoted literals, bracketed names, comments).

#include <QLatin1StringView>
#include <QString>

namespace sqllexer {

inline bool isIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

inline bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

qsizetype skipBlanks(const QString& s, qsizetype i);

// The end of the word starting at i (i itself when no word starts there).
qsizetype wordEnd(const QString& s, qsizetype i);

// `word` is a lower-case ASCII keyword.
bool wordIs(const QString& s, qsizetype begin, qsizetype end, QLatin1StringView word);

// The index just after a quoted literal, a bracketed name or a comment opening at i; i itself
// when none opens there.
qsizetype skipNonCode(const QString& s, qsizetype i);

}  // namespace sqllexer
