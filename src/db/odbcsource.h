#pragma once

// What the program sends to unixODBC to open a data source, and how it names the server in
// its messages.

#include <QString>

namespace dbbackend::odbc {

// A text with DRIVER=, SERVER= or SERVERNAME=, or one that starts with DSN= or FILEDSN=, is a
// connection string; anything else is the name of a data source.
bool isConnectionString(const QString& source);

// The connection string for SQLDriverConnect: the source (a data-source name becomes DSN=...),
// the user name and password when given, and ClientCharset=UTF-8 last, which FreeTDS takes
// over its data source's setting and other drivers ignore: text then comes as UTF-8.
QString connectionString(const QString& source, const QString& user, const QString& password);

// The server a source reaches, for messages: "服务器 HOST（端口 N）" from a connection string
// or from the data source's entry in odbc.ini, and the data source's name.
QString serverDescription(const QString& source);

}  // namespace dbbackend::odbc
