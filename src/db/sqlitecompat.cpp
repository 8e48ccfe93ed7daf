/*
 * Rewrites SQL Server statements for SQLite in one left-to-right scan that collects position-based
 * edits and applies them all at the end, so positions always refer to the original text. rewrite
 * keeps a stack of parenthesis levels: a "top N" after a select is removed, and " limit N" is
 * inserted where that select's level closes. A "len(" becomes "length(rtrim(" and gets its extra
 * ")" when its own level closes. registerLen offers a native len() instead, and
 * catalogueViewStatements supplies the TEMP view definitions.
 */
#include "db/sqlitecompat.h"

#include "db/sqllexer.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace sqlitecompat {

using namespace sqllexer;

namespace {

// A replacement in the original text: `removed` characters at `pos` give way to `inserted`; an
// insertion alone has `removed` 0.
struct Edit {
    qsizetype pos;
    qsizetype removed;
    QString inserted;
};

// What to add when the parenthesis level closes.
struct Level {
    QString limit;           // " limit N" of a "select top N" at this level
    bool closesLen = false;  // the level is the argument list of a rewritten len(
};

// Recognises "top N" (optionally after distinct/all) following a select keyword that ends at
// `afterSelect`. Returns the end of the text to remove and sets `count`; 0 when there is none.
qsizetype topClause(const QString& s, qsizetype afterSelect, qsizetype& topBegin, QString& count) {
    // Example: in "select top 10 name", afterSelect is 6, "top" starts at 7, so topBegin is 7 and
    // count is "10". The result is 14, so removing "top 10 " leaves "select name".
    qsizetype i = skipBlanks(s, afterSelect);
    qsizetype end = wordEnd(s, i);
    if (wordIs(s, i, end, QLatin1StringView("distinct")) ||
        wordIs(s, i, end, QLatin1StringView("all"))) {
        i = skipBlanks(s, end);
        end = wordEnd(s, i);
    }
    if (!wordIs(s, i, end, QLatin1StringView("top")))
        return 0;
    topBegin = i;
    i = skipBlanks(s, end);
    // Accepts the parenthesised form "top (5)" as well.
    const bool parenthesised = i < s.size() && s[i] == u'(';
    if (parenthesised)
        i = skipBlanks(s, i + 1);
    const qsizetype digits = i;
    while (i < s.size() && s[i].isDigit())
        ++i;
    // A count that is not literal digits, such as "top @n", leaves the statement untouched.
    if (i == digits)
        return 0;
    count = s.mid(digits, i - digits);
    if (parenthesised) {
        i = skipBlanks(s, i);
        if (i >= s.size() || s[i] != u')')
            return 0;
        ++i;
    } else if (i < s.size() && isIdentChar(s[i])) {
        return 0;
    }
    return skipBlanks(s, i);
}

QString applyEdits(const QString& s, std::vector<Edit>& edits) {
    // Stable, so edits at the same position keep their push order. In "(select top 1 len(x))", the
    // inner ")" pushed for len comes before " limit 1", giving "(select length(rtrim(x)) limit
    // 1)".
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.pos < b.pos; });
    QString out;
    // Leaves slack for the inserted text.
    out.reserve(s.size() + 32);
    qsizetype from = 0;
    for (const Edit& e : edits) {
        out += QStringView(s).mid(from, e.pos - from);
        out += e.inserted;
        from = e.pos + e.removed;
    }
    out += QStringView(s).mid(from);
    return out;
}

// Drops only trailing spaces, then counts bytes that start a UTF-8 sequence. For example, "ab  "
// gives 2 and a two-byte "é" gives 1, while NULL stays NULL.
void lenFunction(sqlite3_context* context, int, sqlite3_value** args) {
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char* text = sqlite3_value_text(args[0]);
    int size = sqlite3_value_bytes(args[0]);
    while (size > 0 && text[size - 1] == ' ')
        --size;
    sqlite3_int64 characters = 0;
    for (int i = 0; i < size; ++i) {
        if ((text[i] & 0xC0) != 0x80)  // not a UTF-8 continuation byte
            ++characters;
    }
    sqlite3_result_int64(context, characters);
}

}  // namespace

QString rewrite(const QString& sql, bool rewriteLen) {
    std::vector<Edit> edits;
    // levels[0] is the statement itself, and each "(" pushes one more level.
    std::vector<Level> levels(1);
    bool nextParenIsLen = false;
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipNonCode(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'(') {
            // The "(" right after a rewritten len opens the level whose closing adds the second
            // ")".
            levels.push_back(Level{QString(), nextParenIsLen});
            nextParenIsLen = false;
            ++i;
            continue;
        }
        if (c == u')') {
            // An unmatched ")" is skipped, so the statement level is never popped.
            if (levels.size() > 1) {
                const Level& level = levels.back();
                if (!level.limit.isEmpty())
                    edits.push_back({i, 0, level.limit});
                if (level.closesLen)
                    edits.push_back({i + 1, 0, QStringLiteral(")")});
                levels.pop_back();
            }
            ++i;
            continue;
        }
        if (!isIdentChar(c)) {
            ++i;
            continue;
        }
        const qsizetype end = wordEnd(sql, i);
        if (wordIs(sql, i, end, QLatin1StringView("select"))) {
            qsizetype topBegin = 0;
            QString count;
            const qsizetype topEnd = topClause(sql, end, topBegin, count);
            if (topEnd > 0) {
                edits.push_back({topBegin, topEnd - topBegin, QString()});
                // Only the first top on a level sets the limit. In "select top 1 a union select
                // top 2 b", both tops are removed, but only " limit 1" is added.
                if (levels.back().limit.isEmpty())
                    levels.back().limit = QStringLiteral(" limit ") + count;
                i = topEnd;
                continue;
            }
        } else if (rewriteLen && wordIs(sql, i, end, QLatin1StringView("len"))) {
            const qsizetype paren = skipBlanks(sql, end);
            if (paren < sql.size() && sql[paren] == u'(') {
                // "len (x)" loses "len " up to the parenthesis, which stays, so the text reads
                // "length(rtrim(x" until the closing ")" gains another.
                edits.push_back({i, paren - i, QStringLiteral("length(rtrim")});
                nextParenIsLen = true;
                i = paren;
                continue;
            }
        }
        i = end;
    }
    // The statement-level limit goes before trailing blanks and semicolons, so "select top 3 *
    // from t;" becomes "select * from t limit 3;".
    if (!levels.front().limit.isEmpty()) {
        qsizetype tail = sql.size();
        while (tail > 0 && (isBlank(sql[tail - 1]) || sql[tail - 1] == u';'))
            --tail;
        edits.push_back({tail, 0, levels.front().limit});
    }
    // Text with nothing to rewrite is returned as it came.
    if (edits.empty())
        return sql;
    return applyEdits(sql, edits);
}

bool registerLen(sqlite3* handle) {
    return sqlite3_create_function(handle, "len", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   lenFunction, nullptr, nullptr) == SQLITE_OK;
}

QStringList catalogueViewStatements() {
    return {
        QStringLiteral(
            "CREATE TEMP VIEW sysobjects AS SELECT name COLLATE NOCASE AS name, rowid AS id,"
            " CASE type WHEN 'table' THEN 'U' ELSE 'V' END AS xtype"
            " FROM main.sqlite_master WHERE type IN ('table','view')"),
        QStringLiteral(
            "CREATE TEMP VIEW syscolumns AS SELECT p.name COLLATE NOCASE AS name, m.rowid AS id"
            " FROM main.sqlite_master m JOIN pragma_table_info(m.name) p"
            " WHERE m.type IN ('table','view')"),
    };
}

}  // namespace sqlitecompat
