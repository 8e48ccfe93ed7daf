/*
 * Puts a Qt window over the ExportForm model, which holds the state of every control. Handlers
 * call the model or the run functions, and refresh() then copies the model onto the widgets,
 * touching each widget only where it differs. Export and check runs happen on this thread:
 * processPendingInput lets events through, and running_, stopRequested_ and closeRequested_ handle
 * stopping and closing. F10 and F11 releases anywhere in the window reach the model through an
 * application-wide event filter. The password prompt, the question and the report-file dialog are
 * held as function members so they can be replaced.
 */
#include "window/exportwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <exception>

#include "common/gbk.h"
#include "db/database.h"
#include "run/checkrun.h"
#include "run/preview.h"
#include "run/selection.h"
#include "window/previewdialog.h"

namespace {

// The key codes the form model knows (the system's virtual-key codes F1 = 112 ... F24).
int formKeyCode(int qtKey) {
    // For example, Qt::Key_F5 maps to 112 + 4 = 116. Every other key maps to 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return 0;
}

template <class Setter, class Value>
void setIfChanged(const Value& current, const Value& wanted, Setter set) {
    // Setting only on a difference avoids needless setter calls, for example a line edit losing
    // its cursor position to setText.
    if (current != wanted)
        set(wanted);
}

}  // namespace

ExportWindow::ExportWindow(Database& db, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      db_(db),
      passwordPrompt_(&ExportWindow::askPassword),
      question_(&ExportWindow::ask),
      reportFileAsk_(&CheckDialog::askSaveFile) {
    // Chinese month and day names in the date pickers.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The scale is the logical DPI over 96, so 144 dpi gives 1.5. A zero DPI falls back to 1.0.
    if (const QScreen* s = screen())
        scale_ = s->logicalDotsPerInchX() > 0 ? s->logicalDotsPerInchX() / 96.0 : 1.0;

    buildControls();
    // The window has the design size of 624 by 410, multiplied by the scale.
    setFixedSize(scaled(QRect(0, 0, 624, 410)).size());
    // The model is created before the first refresh so the widgets start from its state.
    runCreation();
    refresh();
    // Key preview: a key release does not reach the window while an edit box has the focus.
    qApp->installEventFilter(this);
}

ExportWindow::~ExportWindow() {
    qApp->removeEventFilter(this);
}

void ExportWindow::runCreation() {
    // Before creation so that the save dialog starts there even when creation fails early.
    form_.sdFileName.initialDir = defaultFolder();
    try {
        form_.FormCreate(db_, QDateTime::currentDateTime(), defaultFolder(), screenDpi());
    } catch (const std::exception& e) {
        // Refreshing first shows whatever the form had set before it threw.
        refresh();
        errorreport::show(this, QString::fromUtf8(e.what()));
    }
}

int ExportWindow::screenDpi() const {
    const QScreen* s = screen();
    // This is the physical DPI: 96 logical at a ratio of 1.5 gives 144. It is 0 when there is no
    // screen.
    return s ? qRound(s->logicalDotsPerInchX() * s->devicePixelRatio()) : 0;
}

int ExportWindow::fromDevice(int devicePixels) const {
    const QScreen* s = screen();
    const double ratio = s && s->devicePixelRatio() > 0 ? s->devicePixelRatio() : 1.0;
    // The model's heights are in device pixels. For example, 300 at a ratio of 1.5 gives 200
    // logical pixels, and a missing or zero ratio counts as 1.
    return qRound(devicePixels / ratio);
}

std::optional<QString> ExportWindow::askPassword(QWidget* parent) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, ExportForm::kPasswordPrompt, ExportForm::kPasswordPrompt,
                              QLineEdit::Password, QString(), &ok);
    // Cancel gives nothing, which differs from an empty entry.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

QString ExportWindow::enteredPassword() {
    const std::optional<QString> typed = passwordPrompt_(this);
    // A wrong password shows a message but is still returned, and cancel returns an empty string.
    // The form decides what each answer does.
    if (typed && *typed != ExportForm::kPassword)
        showMessage(QStringLiteral("密码错误"), MessageIcon::Information, {});
    return typed.value_or(QString());
}

void ExportWindow::refresh() {
    // The previous flag is saved and restored, so a refresh nested inside another leaves it set
    // for the outer one.
    const bool wasRefreshing = refreshing_;
    refreshing_ = true;
    setIfChanged(windowTitle(), form_.caption, [this](const QString& t) { setWindowTitle(t); });
    for (const Binding& binding : bindings_)
        refreshControl(binding);
    refreshStores();
    refreshStoreHeights();
    if (cbOnlyLen_->currentIndex() != form_.cbOnlyLen.selectedIndex)
        cbOnlyLen_->setCurrentIndex(form_.cbOnlyLen.selectedIndex);
    for (auto [picker, control] : {std::pair{dtBegin_, &form_.dtBegin}, {dtEnd_, &form_.dtEnd}}) {
        // An invalid model date leaves the picker as it is.
        if (control->value.isValid() && picker->date() != control->value.date())
            picker->setDate(control->value.date());
    }
    if (pgBar_->value() != form_.pgBar.position)
        pgBar_->setValue(form_.pgBar.position);
    refreshing_ = wasRefreshing;
}

void ExportWindow::refreshControl(const Binding& binding) {
    const Control& c = *binding.control;
    QWidget* w = binding.widget;
    // Buttons take the caption and, when checkable, the ticked state. Labels, edits and group
    // boxes take only the caption.
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        setIfChanged(button->text(), c.caption, [button](const QString& t) { button->setText(t); });
        if (button->isCheckable() && button->isChecked() != c.ticked)
            button->setChecked(c.ticked);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        setIfChanged(label->text(), c.caption, [label](const QString& t) { label->setText(t); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        setIfChanged(edit->text(), c.caption, [edit](const QString& t) { edit->setText(t); });
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        setIfChanged(box->title(), c.caption, [box](const QString& t) { box->setTitle(t); });
    }
    setIfChanged(w->toolTip(), c.hint, [w](const QString& t) { w->setToolTip(t); });
    if (w->isEnabled() != c.enabled)
        w->setEnabled(c.enabled);
    // isHidden() equal to `shown` signals a mismatch: the widget is hidden while the model wants
    // it shown, or visible while it should not be.
    if (w->isHidden() == c.shown)
        w->setVisible(c.shown);
}

void ExportWindow::refreshStores() {
    const auto& items = form_.lstShuKu.items;
    // The list is rebuilt only when the number of stores changes; otherwise texts and ticks are
    // updated in place. After a rebuild the count equals items.size(), so the indexing below stays
    // in range.
    if (lstShuKu_->count() != static_cast<int>(items.size())) {
        lstShuKu_->clear();
        for (const StoreItem& store : items) {
            auto* item = new QListWidgetItem(store.text, lstShuKu_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);  // shows the tick box
        }
    }
    for (int i = 0; i < lstShuKu_->count(); ++i) {
        QListWidgetItem* item = lstShuKu_->item(i);
        const StoreItem& store = items[static_cast<size_t>(i)];
        if (item->text() != store.text)
            item->setText(store.text);
        const Qt::CheckState state = store.ticked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state)
            item->setCheckState(state);
    }
}

void ExportWindow::refreshStoreHeights() {
    const int group = fromDevice(form_.grpShuKu.height);
    const int list = fromDevice(form_.lstShuKu.height);
    if (grpShuKu_->height() != group)
        grpShuKu_->resize(grpShuKu_->width(), group);
    if (lstShuKu_->height() != list)
        lstShuKu_->resize(lstShuKu_->width(), list);
}

void ExportWindow::bbtExportClick() {
    if (running_) {
        // The button reads "停止导出" while a run goes: stop after the current title.
        stopRequested_ = true;
        return;
    }
    // When the output is not confirmed, no run starts.
    if (!confirmOutput())
        return;
    running_ = true;
    stopRequested_ = false;
    try {
        // The free function runs the export with this window as its interface for messages,
        // progress and stopping.
        const ExportResult result = ::bbtExportClick(form_, db_, *this);
        if (result.outcome == ExportResult::Outcome::Finished)
            confirmedFile_ = result.file;
    } catch (const std::exception& e) {
        errorreport::show(this, QString::fromUtf8(e.what()));
    }
    running_ = false;
    // Whatever path the run took, the window comes back usable.
    form_.setRunning(false);
    refresh();
    // A close requested during the run is carried out now.
    if (closeRequested_)
        close();
}

void ExportWindow::btPreviewClick() {
    // A non-empty text from checkOptions is a problem with the options; it is shown, and no
    // preview is built.
    const QString check = checkOptions(form_);
    if (!check.isEmpty()) {
        showMessage(check, MessageIcon::Information, {});
        return;
    }
    refresh();  // the trimmed barcode bounds
    Preview preview;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The preview reads at most kPreviewTitles titles from a snapshot of the form.
        preview = previewTitles(form_.snapshot(), db_, kPreviewTitles);
    } catch (const std::exception& e) {
        // The cursor is restored before the error box so the box does not show the wait cursor.
        QApplication::restoreOverrideCursor();
        errorreport::show(this, QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
    PreviewDialog(preview, form_.outputFormName(), this).exec();
}

void ExportWindow::btCheckClick() {
    // Pressing check during a run does nothing.
    if (running_)
        return;
    running_ = true;
    stopRequested_ = false;
    CheckResult result;
    // The default outcome means an exception leaves no report dialog.
    result.outcome = ExportResult::Outcome::CheckFailed;
    try {
        result = checkSelection(form_, db_, *this);
    } catch (const std::exception& e) {
        errorreport::show(this, QString::fromUtf8(e.what()));
    }
    running_ = false;
    form_.setRunning(false);
    refresh();
    if (closeRequested_) {
        close();
        return;
    }
    if (result.outcome != ExportResult::Outcome::Finished)
        return;
    // The report is offered beside the export file, when its folder is there.
    const QFileInfo output(gbk::trimmed(form_.edFileName.caption));
    // The report goes into the export file's folder when a file name is given and its folder
    // exists, otherwise into the default folder. Its name is 检查报告 followed by today's date as
    // yyyyMMdd.
    const QString folder = !output.fileName().isEmpty() && output.absoluteDir().exists()
                               ? QDir::toNativeSeparators(output.absolutePath()) + QDir::separator()
                               : defaultFolder();
    const QString suggested =
        folder + QStringLiteral("检查报告%1.csv")
                     .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // The catalogue's file and identity are passed so the report can never replace the catalogue.
    CheckDialog(result, suggested, {db_.catalogueFile(), db_.catalogueIdentity()}, reportFileAsk_,
                this)
        .exec();
}

void ExportWindow::FormKeyUp(int key) {
    // The form asks for the password only when it needs one, through this callback.
    form_.FormKeyUp(
        key, [this] { return enteredPassword(); }, screenDpi());
    refresh();
}

bool ExportWindow::processPendingInput() {
    refresh();
    // Letting events through is how the stop button and a close request reach a running loop. A
    // false return tells the run to stop.
    QCoreApplication::processEvents();
    return !closeRequested_ && !stopRequested_;
}

void ExportWindow::showMessage(const QString& text, MessageIcon icon, const QString& details) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QStringLiteral("提示信息"), text, QMessageBox::Ok, this);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Refreshing before the modal box makes the window behind it show the current state.
    refresh();
    box.exec();
}

void ExportWindow::showErrorReport(const QString& text) {
    refresh();
    errorreport::show(this, text);
}

void ExportWindow::focusFileName() {
    edFileName_->setFocus();
}

bool ExportWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key releases on widgets are considered; everything else passes through untouched.
    if (event->type() != QEvent::KeyRelease || !watched->isWidgetType())
        return false;
    // The first widget of this window that the release reaches; it would propagate upwards.
    auto* widget = static_cast<QWidget*>(watched);
    // Widgets of other windows, such as dialogs, keep their keys.
    if (widget->window() != this)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = formKeyCode(key->key());
    // Auto-repeated releases and all keys other than F10 and F11 pass on. Returning true consumes
    // the release so it is not handled twice.
    if (key->isAutoRepeat() || (code != ExportForm::kF10 && code != ExportForm::kF11))
        return false;
    FormKeyUp(code);
    return true;
}

void ExportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centring and the initial focus happen on the first show only.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    btFileName_->setFocus();
}

void ExportWindow::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Stop the run after the current title; the window closes when it has returned.
        closeRequested_ = true;
        // The close is refused for now. The run's handler calls close() once the run returns.
        event->ignore();
        return;
    }
    event->accept();
}
