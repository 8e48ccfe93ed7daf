#pragma once

// The stored connection parameters: QSettings native format, system scope, organisation
// "TarnvikSoft", application "Lib" (the machine-wide registry key SOFTWARE\TarnvikSoft\Lib on
// Windows, /etc/xdg/TarnvikSoft/Lib.conf on Linux). The user name and the password are kept in
// the digit encoding.

#include <QString>
#include <stdexcept>

struct ConnectionParameters {
    QString odbcName = QStringLiteral("LibODBC");
    QString user = QStringLiteral("sa");
    QString password;
};

// The last part of the key, shown in the parameters dialog's caption.
inline constexpr char kStoreKeyName[] = "Lib";

// A stored value of the wrong kind ("Invalid data type for 'NAME'") or a store that exists but
// cannot be read.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The stored values, trimmed, user name and password decoded; the defaults above when the key
// does not exist. Throws DigitDecodeError for a stored value that does not decode.
ConnectionParameters readConnectionParameters();

// Overwrites `into` with the stored values in the order ODBCNAME, USERNAME, PASSWORD (a missing
// value reads as empty text). A failure throws with the values before it already filled in.
// Returns false, leaving `into` as it is, when the key does not exist.
bool readStoredParameters(ConnectionParameters& into);

// Where the parameters are kept on this system: the registry key on Windows, the settings
// file on Linux (which moves with XDG_CONFIG_DIRS).
QString storeLocation();

// For a first set-up or a failed connection: whether parameters are stored and where, and the
// two ways to set them (the parameters dialog's 修改 button, --source for the batch command).
QString setupAdvice();

// Throws StoreError when the stored data-source name is visibly cut: a connection string
// (DRIVER=...) that names no server, data source or database, which is what an unquoted ";"
// in the settings file leaves of it.
void checkStoredOdbcName(const QString& odbcName);

// Writes the three values, trimmed, the user name and password digit-encoded, creating the key
// when missing. Returns false, having written nothing, when the store cannot be written (no
// permission).
bool writeConnectionParameters(const ConnectionParameters& parameters);
