#pragma once

// Files as the file system names them. A name is bytes, and a name that is no UTF-8 (made under
// another locale, copied from another system) must reach the file system as the same bytes: it
// is carried in a QString with each byte that belongs to no UTF-8 character as a lone surrogate
// (U+DC80 + byte - 0x80), which no text holds, and turned back byte for byte. A UTF-8 name is
// its plain text.

#include <sys/types.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace localfile {

// The name (or a program argument) as the file system's bytes give it.
QString decodeName(QByteArrayView bytes);
// The bytes of a name that decodeName gave; any other text as UTF-8.
QByteArray encodeName(const QString& name);
// The program's arguments, as decodeName gives them.
QStringList arguments(int argc, char** argv);

// Which file a name stands for, whatever name it is reached by.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};
// The file `path` names, links followed; none when there is none.
std::optional<Identity> identityOf(const QByteArray& path);
// The file open as `fd`.
std::optional<Identity> identityOf(int fd);

// Why a file operation failed, for the user: the errno values that writing a file meets in the
// program's own words, any other as the system's text.
QString reason(int error);

}  // namespace localfile
