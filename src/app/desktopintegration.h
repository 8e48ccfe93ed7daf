#pragma once

// What makes the window program feel native on a desktop: Qt's own texts (the standard buttons
// of message boxes and prompts) in the session's language, and the link between its windows and
// its menu entry and icon.

#include <QLocale>

class QApplication;
class QTranslator;

// Loads Qt's translations for `language` from Qt's translations folder and installs them, names
// the desktop entry (so a task bar shows the window with the menu entry's icon) and takes the
// window icon from the icon theme. Returns the installed translator (owned by `application`), or
// nullptr when Qt has no translations for the language or they are not installed.
QTranslator* integrateWithDesktop(QApplication& application,
                                  const QLocale& language = QLocale::system());
