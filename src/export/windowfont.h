#pragma once

// The font of the program's windows: "宋体" where it is installed, otherwise a font that has
// Simplified Chinese, so every caption is legible.

#include <QFont>

QFont windowFont(int pixels);
