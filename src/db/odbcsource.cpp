/*
 * Turns a user's data source into the connection string handed to the driver, and names the server
 * it reaches for messages. A source is either a connection string or a data-source name, and
 * isConnectionString decides which. connectionString wraps a name as DSN=..., then appends the
 * user name, the password and the charset. serverDescription takes the host and port from the
 * string's own KEY=value parts or from the data source's odbc.ini entry, and follows a DSN= part
 * back into that lookup.
 */
#include "db/odbcsource.h"

#include <odbcinst.h>

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace dbbackend::odbc {
namespace {

using Attributes = std::vector<std::pair<QString, QString>>;

// The KEY=value parts of a connection string; a value in braces may hold ";".
Attributes attributes(const QString& text) {
    Attributes found;
    qsizetype at = 0;
    // Each pass reads one KEY=value. In "DRIVER={a;b};UID=x" the ";" inside braces is skipped, so
    // the value is "a;b", and at moves past the ";" that ends it.
    while (at < text.size()) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        // Text after the last "=" holds no pair and is dropped.
        if (equals < 0)
            break;
        const QString key = text.mid(at, equals - at).trimmed();
        qsizetype end = equals + 1;
        if (end < text.size() && text[end] == QLatin1Char('{')) {
            const qsizetype close = text.indexOf(QLatin1Char('}'), end);
            // An unclosed brace makes the value run to the end of the text.
            end = close < 0 ? text.size() : close + 1;
        }
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), end);
        end = semicolon < 0 ? text.size() : semicolon;
        QString value = text.mid(equals + 1, end - equals - 1).trimmed();
        if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}')))
            value = value.mid(1, value.size() - 2);
        // Keys are kept upper-cased, so attribute() matches any spelling when asked in upper case.
        found.emplace_back(key.toUpper(), value);
        at = end + 1;
    }
    return found;
}

// With a key given twice, the first one wins.
std::optional<QString> attribute(const Attributes& all, const char* key) {
    for (const auto& [name, value] : all) {
        if (name == QLatin1StringView(key))
            return value;
    }
    return std::nullopt;
}

// A value as a connection string takes it: in braces when it holds a ";" or starts with "{".
QString quoted(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    return QLatin1Char('{') + value + QLatin1Char('}');
}

QString dataSourceEntry(const QString& dsn, const char* key) {
    // An entry longer than the buffer is cut to fit.
    char value[256] = {};
    SQLGetPrivateProfileString(dsn.toUtf8().constData(), key, "", value, sizeof value, "odbc.ini");
    return QString::fromUtf8(value).trimmed();
}

QString server(const QString& host, const QString& port) {
    if (host.isEmpty())
        return {};
    return QStringLiteral("服务器 ") + host +
           (port.isEmpty() ? QString() : QStringLiteral("（端口 %1）").arg(port));
}

}  // namespace

bool isConnectionString(const QString& source) {
    const QString upper = source.trimmed().toUpper();
    return upper.contains(QLatin1StringView("DRIVER=")) ||
           upper.contains(QLatin1StringView("SERVER=")) ||
           upper.contains(QLatin1StringView("SERVERNAME=")) ||
           upper.startsWith(QLatin1StringView("DSN=")) ||
           upper.startsWith(QLatin1StringView("FILEDSN="));
}

QString connectionString(const QString& source, const QString& user, const QString& password) {
    QString text = isConnectionString(source) ? source.trimmed()
                                              : QStringLiteral("DSN=") + quoted(source.trimmed());
    // Trailing semicolons go first, so the appended parts never follow an empty one (";;UID=").
    while (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    if (!user.isEmpty())
        text += QStringLiteral(";UID=") + quoted(user);
    if (!password.isEmpty())
        text += QStringLiteral(";PWD=") + quoted(password);
    return text + QStringLiteral(";ClientCharset=UTF-8");
}

QString serverDescription(const QString& source) {
    if (!isConnectionString(source)) {
        const QString dsn = source.trimmed();
        QString host = dataSourceEntry(dsn, "Server");
        // Some drivers name the host Servername in their entry.
        if (host.isEmpty())
            host = dataSourceEntry(dsn, "Servername");
        const QString reached = server(host, dataSourceEntry(dsn, "Port"));
        return QStringLiteral("数据源 ") + dsn +
               (reached.isEmpty() ? QString() : QStringLiteral(" 的") + reached);
    }
    const Attributes all = attributes(source);
    // The first key in this order with a non-empty value gives the host.
    for (const char* key : {"SERVER", "SERVERNAME", "ADDRESS", "HOST"}) {
        if (const auto host = attribute(all, key); host && !host->isEmpty())
            return server(*host, attribute(all, "PORT").value_or(QString()));
    }
    if (const auto dsn = attribute(all, "DSN"))
        return serverDescription(*dsn);
    return QStringLiteral("数据库服务器");
}

}  // namespace dbbackend::odbc
