#pragma once

// Lets SQLite run the SQL Server statements the system sends, unchanged in meaning: "select
// top N" becomes a LIMIT, len() keeps SQL Server's semantics (characters, trailing blanks not
// counted) and the system catalogue views syscolumns/sysobjects exist as TEMP views.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace sqlitecompat {

// "select [distinct] top N ..." loses its "top N" and gets " limit N" at the end of its own
// level (the end of the statement, or before the closing parenthesis of a subquery). With
// `rewriteLen`, every call len(x) becomes length(rtrim(x)). Text between single or double
// quotes or square brackets is never touched.
QString rewrite(const QString& sql, bool rewriteLen);

// Registers the SQL Server len() on an embedded connection; false when SQLite refuses.
bool registerLen(sqlite3* handle);

// The statements that create syscolumns (name, id) and sysobjects (name, id, xtype) as TEMP
// views over the main database's tables and views; names compare without regard to case, as
// on SQL Server.
QStringList catalogueViewStatements();

}  // namespace sqlitecompat
