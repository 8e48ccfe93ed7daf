/*
 * Picks the window font family once per process: the first installed of three listed families,
 * then the first Simplified Chinese family, then an empty family.
 */
#include "export/windowfont.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QString chineseFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const char* family : {"宋体", "SimSun", "NSimSun"}) {
        if (installed.contains(QString::fromUtf8(family)))
            return QString::fromUtf8(family);
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QString() : chinese.constFirst();
}

}  // namespace

QFont windowFont(int pixels) {
    // The static means later font changes are not picked up.
    static const QString family = chineseFamily();
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}
