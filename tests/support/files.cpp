/*
 * Reads and writes whole files through QFile, reporting a failed read as kMissingFile and a failed
 * or short write with an exception.
 */
#include "support/files.h"

#include <QFile>
#include <stdexcept>

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : kMissingFile;
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
