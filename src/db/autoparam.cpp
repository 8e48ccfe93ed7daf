#include "db/autoparam.h"

#include "db/sqllexer.h"

namespace sqlitecompat {

using namespace sqllexer;

namespace {

// Where in its parenthesis level the scan is: only literals in the Other clauses are taken.
enum class Clause { Other, ResultColumns, Ordering };

struct Level {
    Clause clause = Clause::Other;
    bool frozen = false;  // inside something whose literals stay (a result column, a type name)
};

// More than SQLite's smallest parameter limit is a statement sent once (a long list), where
// preparing it again costs nothing worth saving.
constexpr size_t kMaxLiterals = 999;
// Up to 18 digits always fit a 64-bit integer.
constexpr qsizetype kMaxDigits = 18;

// The end of the number starting at i, and whether it is a plain integer (no fraction, no
// exponent, no letters that make it a hex number or a name).
qsizetype numberEnd(const QString& s, qsizetype i, bool& plain) {
    plain = true;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    if (i < s.size() && s[i] == u'.') {
        plain = false;
        ++i;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
    }
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
            ++j;
        if (j < s.size() && isAsciiDigit(s[j])) {
            plain = false;
            i = j;
            while (i < s.size() && isAsciiDigit(s[i]))
                ++i;
        }
    }
    while (i < s.size() && isIdentChar(s[i])) {
        plain = false;
        ++i;
    }
    return i;
}

// The clause of the level after the word s[begin, end).
Clause clauseAfter(const QString& s, qsizetype begin, qsizetype end, Clause clause) {
    const auto is = [&](const char* word) {
        return wordIs(s, begin, end, QLatin1StringView(word));
    };
    if (is("select"))
        return Clause::ResultColumns;
    if (is("order") || is("group")) {
        const qsizetype by = skipBlanks(s, end);
        return wordIs(s, by, wordEnd(s, by), QLatin1StringView("by")) ? Clause::Ordering : clause;
    }
    if (clause == Clause::ResultColumns && (is("from") || is("where")))
        return Clause::Other;
    if (is("limit") || is("having") || is("union") || is("except") || is("intersect"))
        return Clause::Other;
    return clause;
}

bool isComparison(QChar c) {
    return c == u'=' || c == u'<' || c == u'>';
}

}  // namespace

Parameterised parameterise(const QString& s) {
    Parameterised result;
    QString out;
    qsizetype copied = 0;  // s up to here is in `out`
    auto replace = [&](qsizetype begin, qsizetype end) {
        out += QStringView(s).mid(copied, begin - copied);
        out += u'?';
        copied = end;
    };

    std::vector<Level> levels(1);
    QChar previous;   // the last character of code before the current token
    int afterAs = 0;  // 1: the last word was "as"; 2: it was the word after "as" (a type name)
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        const Level& level = levels.back();
        const bool taking = !level.frozen && level.clause == Clause::Other;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        const qsizetype skipped = skipNonCode(s, i);
        if (skipped != i) {
            if (c == u'\'') {
                const qsizetype next = skipBlanks(s, skipped);
                const bool closed = skipped - i >= 2 && s[skipped - 1] == u'\'';
                // 'name'.column is a qualified name in SQLite.
                if (taking && closed && isComparison(previous) &&
                    (next >= s.size() || s[next] != u'.')) {
                    Literal literal;
                    literal.isText = true;
                    literal.text = s.mid(i + 1, skipped - i - 2)
                                       .replace(QStringLiteral("''"), QStringLiteral("'"))
                                       .toStdString();
                    result.literals.push_back(std::move(literal));
                    replace(i, skipped);
                }
                previous = c;
                afterAs = 0;
            } else if (c == u'"' || c == u'[') {
                previous = c;
                afterAs = afterAs == 1 ? 2 : 0;
            }
            i = skipped;
            continue;
        }
        const bool numberStart =
            isAsciiDigit(c) || (c == u'.' && i + 1 < s.size() && isAsciiDigit(s[i + 1]));
        if (numberStart) {
            bool plain = false;
            const qsizetype end = numberEnd(s, c == u'.' ? i + 1 : i, plain);
            // "?1" and ":1" are parameters already.
            const QChar before = i > 0 ? s[i - 1] : QChar();
            if (taking && plain && c != u'.' && before != u'?' && before != u':' &&
                end - i <= kMaxDigits) {
                Literal literal;
                literal.integer = QStringView(s).mid(i, end - i).toLongLong();
                result.literals.push_back(literal);
                replace(i, end);
            }
            previous = s[end - 1];
            afterAs = 0;
            i = end;
            continue;
        }
        if (isIdentChar(c)) {
            const qsizetype end = wordEnd(s, i);
            levels.back().clause = clauseAfter(s, i, end, levels.back().clause);
            if (wordIs(s, i, end, QLatin1StringView("as")))
                afterAs = 1;
            else
                afterAs = afterAs == 1 ? 2 : 0;
            previous = s[end - 1];
            i = end;
            continue;
        }
        if (c == u'(') {
            // A level inside a result column, an ordering term or a type name "as x(10)"
            // keeps its literals.
            levels.push_back(Level{Clause::Other,
                                   level.frozen || level.clause != Clause::Other || afterAs == 2});
        } else if (c == u')' && levels.size() > 1) {
            levels.pop_back();
        }
        previous = c;
        afterAs = 0;
        ++i;
    }
    if (result.literals.size() > kMaxLiterals || result.literals.empty()) {
        result.literals.clear();
        result.sql = s.toStdString();
        return result;
    }
    out += QStringView(s).mid(copied);
    result.sql = out.toStdString();
    return result;
}

}  // namespace sqlitecompat
