/*
 * Shows a failure in a modal critical message box with the fixed caption, its text passed through
 * errorReportText.
 */
#include "export/errorreport.h"

#include <QMessageBox>

#include "export/exportrun.h"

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
