#pragma once

// The font of the program's windows: "宋体" where it is installed, otherwise a font that has
// Simplified Chinese, so every caption is legible.

#include <QFont>

QFont windowFont(int pixels);

// A fixed-width font for records: a fixed-width font that has Chinese where one is installed,
// otherwise the system's fixed-width font with Chinese taken from another font.
QFont fixedWidthFont(int pixels);
