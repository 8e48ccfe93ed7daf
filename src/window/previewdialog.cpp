#include "window/previewdialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "run/preview.h"
#include "window/windowfont.h"

PreviewDialog::PreviewDialog(const Preview& preview, const QString& formName, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("预览"));
    if (parent)
        setFont(parent->font());

    auto* summary = new QLabel(
        QStringLiteral("所选范围共%1种图书，以下是前%2种，导出格式：%3。预览不写出文件。")
            .arg(preview.selected)
            .arg(preview.shown)
            .arg(formName),
        this);
    summary->setObjectName(QStringLiteral("lbSelected"));

    auto* records = new QPlainTextEdit(this);
    records->setObjectName(QStringLiteral("edRecords"));
    records->setReadOnly(true);
    records->setFont(fixedWidthFont(font().pixelSize() > 0 ? font().pixelSize() : 15));
    records->setPlainText(QString::fromUtf8(preview.text));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(records, 1);
    layout->addWidget(buttons);
    resize(760, 520);
}
