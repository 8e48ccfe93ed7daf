#pragma once

// The general error report: a failure that no handler caught, shown in a message box with the
// application title as its caption and the error icon; the program goes on.

#include <QString>

class QWidget;

namespace errorreport {

// The application title, the caption of the report.
QString caption();

// The failure's text as the report shows it: "." appended when the last character sorts after
// "." (so "表不存在" gets one and "Connection lost." does not).
QString text(const QString& failure);

// Shows the report, modal, with one OK button.
void show(QWidget* parent, const QString& failure);

}  // namespace errorreport
