/*
 * Names the desktop entry and the window icon after the application id, then loads and installs
 * Qt's own translations for the given language. If loading or installing fails, the translator is
 * deleted and nullptr is returned.
 */
#include "app/desktopintegration.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* integrateWithDesktop(QApplication& application, const QLocale& language) {
    QApplication::setDesktopFileName(QStringLiteral(CNMARC_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(CNMARC_APP_ID)));

    auto* translator = new QTranslator(&application);
    // load builds the file name from "qtbase", "_" and the locale's names, and looks for it in
    // Qt's translations folder.
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
