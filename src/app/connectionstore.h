#pragma once

// The stored connection parameters: QSettings native format, system scope, organisation
// "TarnvikSoft", application "Lib" (the machine-wide registry key SOFTWARE\TarnvikSoft\Lib on
// Windows, /etc/xdg/TarnvikSoft/Lib.conf on Linux). The user name and the password are kept in
// the digit encoding.

#include <QString>

struct ConnectionParameters {
    QString odbcName = QStringLiteral("LibODBC");
    QString user = QStringLiteral("sa");
    QString password;
};

// The stored values, trimmed, user name and password decoded; the defaults above when the key
// does not exist. Throws DigitDecodeError for a stored value that does not decode.
ConnectionParameters readConnectionParameters();
