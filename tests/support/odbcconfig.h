#pragma once

// A test-local unixODBC configuration: odbcinst.ini with the SQLite ODBC driver "SQLite3" and
// the FreeTDS driver "FreeTDS", and odbc.ini with data sources for catalogue files, each opened
// read-only. unixODBC reads the files named by ODBCSYSINI and ODBCINI, so this must run before the
// process's first ODBC call.

#include <QString>
#include <utility>
#include <vector>

class OdbcConfig {
  public:
    static constexpr const char* kDriverPath = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    static constexpr const char* kFreeTdsPath = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

    // Writes the files into `folder`, one data source per (name, catalogue path), and points the
    // process's environment at them.
    OdbcConfig(const QString& folder, const std::vector<std::pair<QString, QString>>& sources);

    // An ODBC connection string (DRIVER=...) that opens `catalogue` read-only.
    static QString connectionString(const QString& catalogue);
};
