/*
 * Shows a failure's text, through errorReportText, in a modal critical box captioned with the
 * application title.
 */
#include "window/errorreport.h"

#include <QMessageBox>

#include "run/exportrun.h"

namespace errorreport {

QString caption() {
    return QStringLiteral("导出图书Marc数据");
}

void show(QWidget* parent, const QString& failure) {
    QMessageBox box(QMessageBox::Critical, caption(), errorReportText(failure), QMessageBox::Ok,
                    parent);
    box.exec();
}

}  // namespace errorreport
