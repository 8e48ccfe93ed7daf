#pragma once

// Statements that differ only in their values (the title code, a barcode) share one prepared
// form: the literals become "?" parameters and are bound instead. SQLite gives a bound value and
// a literal the same (no) affinity, so the results are the same; only literals whose place gives
// them no other meaning are taken.

#include <QString>
#include <string>
#include <vector>

namespace sqlitecompat {

struct Literal {
    bool isText = false;
    long long integer = 0;
    std::string text;  // UTF-8
};

struct Parameterised {
    std::string sql;  // UTF-8, with "?" in place of each literal
    std::vector<Literal> literals;
};

// Takes out of a statement (after the compatibility rewrite) the integer literals, and the
// single-quoted texts that follow a comparison operator. Left in place: anything in a result
// column list (it names the column), in ORDER BY or GROUP BY (a number there is a column
// position) or in a type name, numbers that are part of names, real numbers, and everything in
// quotes, brackets and comments.
Parameterised parameterise(const QString& sql);

}  // namespace sqlitecompat
