#pragma once

// Whole files for the tests to read and write.

#include <QByteArray>
#include <QString>
#include <string>

// What readAll() gives for a file that is not there.
inline constexpr const char* kMissingFile = "<missing>";

// The file's bytes, or kMissingFile when it cannot be read.
std::string readAll(const QString& path);

// Writes the bytes as the file's whole content; throws std::runtime_error when it cannot.
void writeAll(const QString& path, const QByteArray& bytes);
