#pragma once

// The preview's dialog: the records of the first titles of the selection in the readable line
// form, read-only, in a fixed-width font, with the number of titles the selection holds.

#include <QDialog>

struct Preview;

class PreviewDialog : public QDialog {
    Q_OBJECT

  public:
    // `formName` names the form the export writes (the save dialog's file type).
    PreviewDialog(const Preview& preview, const QString& formName, QWidget* parent = nullptr);
};
