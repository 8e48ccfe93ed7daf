#pragma once

// Whole files for the tests to read.

#include <QString>
#include <string>

// The file's bytes, or "<missing>" when it cannot be read.
std::string readAll(const QString& path);
