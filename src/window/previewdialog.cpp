/*
 * Builds the preview dialog from top to bottom: a summary label, the records as read-only plain
 * text in a fixed-width font, and a Close button. After the text is set, indentContinuations walks
 * every text block and calls fieldTextColumn on it. Each line that starts with a field tag gets a
 * hanging indent, so a long field that wraps continues under its text and not under its tag. Lines
 * without a tag keep the default format.
 */
#include "window/previewdialog.h"

#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "run/preview.h"
#include "window/windowfont.h"

namespace {

// The column where the text of a field's line begins: 4 after a control field's tag ("001 "),
// 7 after a data field's tag and indicators ("200 1  "); 0 for other lines.
int fieldTextColumn(const QString& line) {
    // Three letters or digits and then a space count as a tag. A tag starting with "00" is a
    // control field, so "001 abc" gives 4. Any other tag gives 7, as in "200 1  $a…". A line such
    // as "  $a" gives 0.
    static const QRegularExpression field(QStringLiteral("^[0-9A-Za-z]{3} "));
    if (!field.match(line).hasMatch())
        return 0;
    return line.startsWith(QLatin1String("00")) ? 4 : 7;
}

// A long field wraps with its continuation lines under its text, not under its tag.
void indentContinuations(QTextEdit& records) {
    // The width of 'M' in the fixed-width font is taken as one column. With a left margin of
    // indent columns and a negative first-line indent of the same size, the first line starts at
    // the edge and the wrapped lines start at the field text.
    const qreal column = QFontMetricsF(records.font()).horizontalAdvance(QLatin1Char('M'));
    QTextCursor cursor(records.document());
    for (QTextBlock block = records.document()->begin(); block.isValid(); block = block.next()) {
        const int indent = fieldTextColumn(block.text());
        if (indent == 0)
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(indent * column);
        format.setTextIndent(-indent * column);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

}  // namespace

PreviewDialog::PreviewDialog(const Preview& preview, const QString& formName, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("预览"));
    if (parent)
        setFont(parent->font());

    auto* summary = new QLabel(previewCaption(preview, formName), this);
    summary->setObjectName(QStringLiteral("lbSelected"));

    auto* records = new QTextEdit(this);
    records->setObjectName(QStringLiteral("edRecords"));
    records->setReadOnly(true);
    // font().pixelSize() is -1 when the font was set in points, so 15 px is used then.
    records->setFont(fixedWidthFont(font().pixelSize() > 0 ? font().pixelSize() : 15));
    records->setPlainText(QString::fromUtf8(preview.text));
    indentContinuations(*records);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(records, 1);
    layout->addWidget(buttons);
    resize(760, 520);
}
