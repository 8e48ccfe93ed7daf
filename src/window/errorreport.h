#pragma once

// The general error report: a failure that no handler caught, shown in a message box with the
// application title as its caption and the error icon; the program goes on. The text rule is
// errorReportText (exportrun.h).

#include <QString>

class QWidget;

namespace errorreport {

// The application title, the caption of the report.
QString caption();

// Shows the report for the failure's text, modal, with one OK button.
void show(QWidget* parent, const QString& failure);

}  // namespace errorreport
