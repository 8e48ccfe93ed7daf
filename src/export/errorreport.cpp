#include "export/errorreport.h"

#include <QMessageBox>

namespace errorreport {

QString caption() {
    return QStringLiteral("导出图书Marc数据");
}

QString text(const QString& failure) {
    if (!failure.isEmpty() && failure.back() > QLatin1Char('.'))
        return failure + QLatin1Char('.');
    return failure;
}

void show(QWidget* parent, const QString& failure) {
    QMessageBox box(QMessageBox::Critical, caption(), text(failure), QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace errorreport
