/*
 * Shows a check's result. A label summarises the counts from countLines, a table shows the
 * findings through FindingsModel behind a sorting proxy, and a save button writes csvReport
 * through OutputFile. The path comes from the injected ask function, so it can be replaced without
 * opening a real dialog. After a successful save that path becomes the next suggestion, and a
 * label shows where the report went.
 */
#include "window/checkdialog.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "run/checkreport.h"
#include "run/checkrun.h"
#include "run/outputfile.h"

namespace {

// The findings as table rows; the code sorts as a number.
class FindingsModel : public QAbstractTableModel {
  public:
    // The model holds `result` by reference, so the result must outlive the model and the dialog
    // that owns it. The column titles come from reportColumns.
    FindingsModel(const CheckResult& result, QObject* parent)
        : QAbstractTableModel(parent), result_(result), columns_(reportColumns()) {}

    int rowCount(const QModelIndex& parent) const override {
        // The table is flat: a valid parent has no rows.
        return parent.isValid() ? 0 : int(result_.findings.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const CheckFinding& finding = result_.findings[std::size_t(index.row())];
        // Column 3 is coloured dark red for findings whose kind has Error severity, in display and
        // tooltip alike.
        if (role == Qt::ForegroundRole && index.column() == 3 &&
            findingKind(finding.kind).severity == Severity::Error)
            return QColor(Qt::darkRed);
        // All other roles return an empty variant.
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        // With an empty key, column 0 displays the code as a number, so the proxy sorts it
        // numerically (9 before 10) instead of as text. Tooltips still use the report's text.
        if (index.column() == 0 && role == Qt::DisplayRole && finding.key.isEmpty())
            return QVariant::fromValue<qlonglong>(finding.code);
        // The cells are the same as those of the CSV report, so the table and the saved file
        // agree.
        return reportCells(finding).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Vertical headers and other roles fall back to the base class.
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        return columns_.value(section);
    }

  private:
    const CheckResult& result_;
    QStringList columns_;
};

// The number of titles and findings, then the count of each kind in two columns.
QString summaryText(const CheckResult& result) {
    const QStringList lines = countLines(result);
    // The first line of counts (titles and findings) is escaped because the label shows rich text.
    QString html = QStringLiteral("<b>%1</b>").arg(lines.front().toHtmlEscaped());
    if (result.findings.empty())
        return html + QStringLiteral("<br>没有发现问题。");
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (qsizetype i = 1; i < lines.size(); i += 2) {
        html += QStringLiteral("<tr><td>%1</td><td width=\"24\"></td><td>%2</td></tr>")
                    .arg(lines[i].toHtmlEscaped(),
                         i + 1 < lines.size() ? lines[i + 1].toHtmlEscaped() : QString());
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

CheckDialog::CheckDialog(const CheckResult& result, const QString& suggested,
                         CatalogueFile catalogue, SaveFileAsk ask, QWidget* parent)
    : QDialog(parent),
      result_(result),
      suggested_(suggested),
      catalogue_(std::move(catalogue)),
      ask_(std::move(ask)) {
    setWindowTitle(QStringLiteral("检查结果"));
    // The dialog takes the parent's font so its text matches the main window.
    if (parent)
        setFont(parent->font());

    auto* counts = new QLabel(summaryText(result), this);
    counts->setObjectName(QStringLiteral("lbCounts"));
    counts->setTextFormat(Qt::RichText);
    counts->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* proxy = new QSortFilterProxyModel(this);
    // The model is parented to the dialog and is deleted with it.
    proxy->setSourceModel(new FindingsModel(result, this));
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("tbFindings"));
    table->setModel(proxy);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels, which keeps the unwrapped rows compact.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // In the order of the selection until a column's header is clicked.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
    // These widths apply to the first five columns; the last column stretches to fill the rest.
    for (const auto& [column, width] : {std::pair{0, 70}, {1, 170}, {2, 48}, {3, 72}, {4, 320}})
        table->setColumnWidth(column, width);

    saved_ = new QLabel(this);
    saved_->setObjectName(QStringLiteral("lbSaved"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save =
        buttons->addButton(QStringLiteral("保存报告"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("btSaveReport"));
    // autoDefault is off so that Enter in the dialog does not save a report.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { btSaveReportClick(); });
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    // The close button has RejectRole, which emits rejected and so closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts);
    layout->addWidget(table, 1);
    layout->addWidget(saved_);
    layout->addWidget(buttons);
    resize(960, 560);
}

QString CheckDialog::askSaveFile(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("保存检查报告"), suggested,
                                        QStringLiteral("CSV文件 (*.csv)"));
}

void CheckDialog::btSaveReportClick() {
    // An empty path means the user cancelled, and nothing is written.
    const QString path = ask_(this, suggested_);
    // The suggestion changes only after a successful save, so a failed path is not offered again.
    if (!path.isEmpty() && saveReport(path))
        suggested_ = path;
}

bool CheckDialog::saveReport(const QString& path) {
    OutputFile file;
    // A pipe without a reader is not waited for: the dialog would hang.
    const bool saved = file.create(path, catalogue_, [] { return false; }) &&
                       file.write(csvReport(result_)) && file.commit();
    if (!saved) {
        // The message is built from the output file's failure and the path.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("提示信息"),
                        reportFileMessage(file.failure(), path), QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    // The path is shown with native separators, as the save dialog showed it.
    saved_->setText(QStringLiteral("报告已保存到 %1").arg(QDir::toNativeSeparators(path)));
    return true;
}
