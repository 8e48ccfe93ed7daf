/*
 * Picks the fonts the windows use. windowFont takes the first installed family from a short list
 * of Song-style names. Failing those, it takes the first family that supports Simplified Chinese,
 * or an empty family when there is none, and caches that choice for the process. fixedWidthFont
 * lists the installed CJK monospace families in order of preference and puts the system fixed font
 * last. Both apply the pixel size they are given.
 */
#include "window/windowfont.h"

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
    // The family is looked up once, on the first call; fonts installed later are not seen.
    static const QString family = chineseFamily();
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QFont fixedWidthFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList families;
    const QStringList installed = QFontDatabase::families();
    // In the order of how well their Chinese characters keep to the columns.
    for (const char* family :
         {"新宋体", "NSimSun", "Noto Sans Mono CJK SC", "WenQuanYi Micro Hei Mono"}) {
        if (installed.contains(QString::fromUtf8(family)))
            families << QString::fromUtf8(family);
    }
    // The system fixed font goes last, so it is tried only after the listed families.
    families << font.family();
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixels);
    return font;
}
