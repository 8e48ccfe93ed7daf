#pragma once

// Text for a terminal, where a Chinese character takes two columns.

#include <QString>

// The columns `text` takes on a terminal: two for each wide (East Asian) character.
int displayWidth(const QString& text);

// `text` broken at blanks into lines of at most `width` columns (a word longer than that stands
// alone), each after the first led by `indent` blanks; the first line starts `firstColumn`
// columns in.
QString wrapped(const QString& text, int indent, int width, int firstColumn);
