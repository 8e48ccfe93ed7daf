/*
 * Writes an ODBC driver list and a data-source file into a folder, then points unixODBC at them
 * through ODBCSYSINI and ODBCINI. Each named source opens its catalogue through the SQLite3 driver
 * as a read-only file: URI. connectionString gives the same read-only form without a named source.
 */
#include "odbcconfig.h"

#include <QFile>
#include <stdexcept>

namespace {

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    // Fails loudly with std::runtime_error when the file cannot be opened or written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// Only a file: URI with mode=ro keeps the driver from writing; NoCreat=1 keeps a wrong path
// from becoming a new empty database.
QString readOnlyDatabase(const QString& catalogue) {
    // For example, "/data/a.db" becomes "file:/data/a.db?mode=ro".
    return QStringLiteral("file:%1?mode=ro").arg(catalogue);
}

}  // namespace

OdbcConfig::OdbcConfig(const QString& folder,
                       const std::vector<std::pair<QString, QString>>& sources) {
    writeFile(folder + "/odbcinst.ini",
              QStringLiteral("[SQLite3]\nDescription=SQLite ODBC\nDriver=%1\n\n"
                             "[FreeTDS]\nDescription=FreeTDS\nDriver=%2\n")
                  .arg(QLatin1StringView(kDriverPath), QLatin1StringView(kFreeTdsPath)));
    QString dataSources;
    for (const auto& [dsn, catalogue] : sources) {
        dataSources += QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\nNoCreat=1\n\n")
                           .arg(dsn, readOnlyDatabase(catalogue));
    }
    writeFile(folder + "/odbc.ini", dataSources);
    // The variables are set only after both files exist, so they never point at a folder without
    // them.
    qputenv("ODBCSYSINI", folder.toLocal8Bit());
    qputenv("ODBCINI", (folder + "/odbc.ini").toLocal8Bit());
}

QString OdbcConfig::connectionString(const QString& catalogue) {
    return QStringLiteral("DRIVER=SQLite3;Database=%1;NoCreat=1").arg(readOnlyDatabase(catalogue));
}
