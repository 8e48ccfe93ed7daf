#pragma once

// The report of a check: the number of findings of each kind on top, the findings in a table
// that sorts by any column (代码, 题名, 字段, 严重程度, 问题, 内容), and 保存报告, which writes
// them as a CSV file that Excel and WPS open as it is.

#include <QDialog>
#include <QString>
#include <functional>

#include "run/outputfile.h"

struct CheckResult;
class QLabel;

class CheckDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks for the file to save the report in, starting from `suggested`; empty on cancel.
    using SaveFileAsk = std::function<QString(QWidget* parent, const QString& suggested)>;

    // `suggested` is the report's file name the save dialog starts with; the report is never
    // written over `catalogue`.
    CheckDialog(const CheckResult& result, const QString& suggested, CatalogueFile catalogue,
                SaveFileAsk ask, QWidget* parent = nullptr);

    // The standard save dialog for CSV files, which asks before it replaces a file.
    static QString askSaveFile(QWidget* parent, const QString& suggested);

    // Writes the report to `path` through the output file, so that a failure leaves an earlier
    // file as it was; false, with the message shown, when it cannot.
    bool saveReport(const QString& path);

  private:
    void btSaveReportClick();

    const CheckResult& result_;
    QString suggested_;
    CatalogueFile catalogue_;
    SaveFileAsk ask_;
    QLabel* saved_ = nullptr;
};
