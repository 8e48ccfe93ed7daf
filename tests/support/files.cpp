#include "support/files.h"

#include <QFile>

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : kMissingFile;
}
