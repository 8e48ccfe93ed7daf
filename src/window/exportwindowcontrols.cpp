// The export window's widgets: one line per control with its place (pixels at 96 DPI), in the
// window's groups, and the forwarding of its clicks and edits to the form model.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "window/exportwindow.h"
#include "window/windowfont.h"

// Each coordinate and size is scaled and rounded on its own. At scale_ 1.25, {12, 13, 62, 20}
// becomes {15, 16, 78, 25} (16.25 rounds to 16 and 77.5 to 78).
QRect ExportWindow::scaled(const QRect& design) const {
    return QRect(qRound(design.x() * scale_), qRound(design.y() * scale_),
                 qRound(design.width() * scale_), qRound(design.height() * scale_));
}

// The widget is placed, named and recorded with the address of its control. refresh walks
// bindings_ in build order to copy the model into the widgets. The Control is kept by address, so
// it has to stay in form_ for as long as the window lives.
template <class W>
W* ExportWindow::bind(Control& control, W* widget, QWidget* parent, const QRect& design,
                      const char* name) {
    widget->setParent(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(scaled(design));
    bindings_.push_back({&control, widget});
    return widget;
}

QLabel* ExportWindow::label(Control& c, QWidget* parent, const QRect& r, const char* name) {
    return bind(c, new QLabel, parent, r, name);
}

QLineEdit* ExportWindow::edit(Control& c, QWidget* parent, const QRect& r, const char* name) {
    auto* w = bind(c, new QLineEdit, parent, r, name);
    // textEdited fires only for typing, not for setText, so refresh writing the caption back does
    // not come round again here.
    connect(w, &QLineEdit::textEdited, this, [&c](const QString& text) { c.caption = text; });
    return w;
}

QAbstractButton* ExportWindow::check(Control& c, QWidget* parent, const QRect& r, const char* name,
                                     void (ExportForm::*rule)()) {
    auto* w = bind(c, new QCheckBox, parent, r, name);
    // clicked fires only for a user click. The tick goes into the model first, then the form's
    // rule (if any) adjusts the controls that depend on it, and refresh redraws them all.
    connect(w, &QCheckBox::clicked, this, [this, &c, rule](bool ticked) {
        c.ticked = ticked;
        if (rule)
            (form_.*rule)();
        refresh();
    });
    return w;
}

QAbstractButton* ExportWindow::radio(Control& c, QWidget* parent, const QRect& r, const char* name,
                                     std::function<void()> select) {
    auto* w = bind(c, new QRadioButton, parent, r, name);
    // The model decides which button of a group is selected.
    w->setAutoExclusive(false);
    // The model's select function decides the new selection, and refresh then sets every button of
    // the group from the model.
    connect(w, &QRadioButton::clicked, this, [this, select = std::move(select)] {
        select();
        refresh();
    });
    return w;
}

QAbstractButton* ExportWindow::button(Control& c, QWidget* parent, const QRect& r, const char* name,
                                      std::function<void()> click) {
    auto* w = bind(c, new QPushButton, parent, r, name);
    w->setAutoDefault(false);
    // The click goes straight to the handler with no refresh, so handlers that change the model
    // (as btNot below) refresh themselves.
    connect(w, &QPushButton::clicked, this, std::move(click));
    return w;
}

QGroupBox* ExportWindow::group(Control& c, QWidget* parent, const QRect& r, const char* name) {
    return bind(c, new QGroupBox, parent, r, name);
}

QWidget* ExportWindow::panel(Control& c, QWidget* parent, const QRect& r, const char* name) {
    auto* w = bind(c, new QFrame, parent, r, name);
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return w;
}

QDateEdit* ExportWindow::datePicker(DateControl& c, const QRect& r, const char* name) {
    // Date pickers are always children of the window itself; the DateControl is recorded as its
    // Control base.
    auto* w = bind<QDateEdit>(c, new QDateEdit, this, r, name);
    // Set explicitly: the picker's own parser would otherwise name the days in the system's
    // language.
    w->setLocale(QLocale());
    w->setCalendarPopup(true);
    w->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
    connect(w, &QDateEdit::dateChanged, this, [this, &c](QDate date) {
        // dateChanged also fires when refresh sets the date, so that case is ignored to keep the
        // model from being written back mid-refresh.
        if (refreshing_)
            return;
        // Only the day changes: the control's time of day is kept, and an invalid value gets
        // midnight.
        c.value = QDateTime(date, c.value.isValid() ? c.value.time() : QTime(0, 0));
    });
    return w;
}

void ExportWindow::buildControls() {
    ExportForm& f = form_;
    // scale_ must already be set; every place and font size below is multiplied by it. The window
    // font is 15 px at 96 DPI.
    setFont(windowFont(qRound(15 * scale_)));

    // Output file and date rows.
    label(f.Label1, this, {12, 13, 62, 20}, "Label1");
    edFileName_ = edit(f.edFileName, this, {76, 10, 428, 24}, "edFileName");
    btFileName_ =
        button(f.btFileName, this, {512, 8, 100, 28}, "btFileName", [this] { btFileNameClick(); });
    label(f.Label2, this, {12, 45, 62, 20}, "Label2");
    dtBegin_ = datePicker(f.dtBegin, {76, 42, 204, 24}, "dtBegin");
    label(f.Label3, this, {285, 45, 18, 20}, "Label3");
    dtEnd_ = datePicker(f.dtEnd, {304, 42, 204, 24}, "dtEnd");
    // ckAll and cbTiaoma run the same form rule, cbBianMaClick.
    check(f.ckAll, this, {514, 43, 104, 22}, "ckAll", &ExportForm::cbBianMaClick);

    // Catalogue and barcode range.
    QWidget* g3 = group(f.GroupBox3, this, {10, 72, 214, 50}, "GroupBox3");
    radio(f.cbBianMa, g3, {10, 22, 96, 22}, "cbBianMa", [&f] { f.selectCatalogue(true); });
    radio(f.cbFreeBM, g3, {108, 22, 102, 22}, "cbFreeBM", [&f] { f.selectCatalogue(false); });
    QWidget* bar = panel(f.palBar, this, {230, 72, 384, 50}, "palBar");
    label(f.Label5, bar, {8, 15, 60, 20}, "Label5");
    edit(f.edBarBegin, bar, {66, 13, 88, 24}, "edBarBegin");
    label(f.Label6, bar, {158, 15, 18, 20}, "Label6");
    edit(f.edBarEnd, bar, {178, 13, 88, 24}, "edBarEnd");
    check(f.cbBarAll, bar, {274, 14, 54, 22}, "cbBarAll", &ExportForm::cbBarAllClick);
    check(f.cbBarLen, bar, {328, 14, 54, 22}, "cbBarLen");

    // Categories: the 22 shown letters in two columns; L, M, W and Y are never shown.
    QWidget* g1 = group(f.GroupBox1, this, {10, 128, 244, 233}, "GroupBox1");
    auto* all = check(f.cbBookAll, g1, {54, 0, 136, 20}, "cbBookAll", &ExportForm::cbBookAllClick);
    all->setAutoFillBackground(true);  // sits on the group's top edge
    // Like every button, btNot does not refresh on its own, so the lambda does it after the model
    // has inverted the selection.
    button(f.btNot, g1, {190, 0, 50, 22}, "btNot", [this] {
        form_.btNotClick();
        refresh();
    });
    // slot counts only the shown letters. Slots 0–10 fill the left column, and slot 11 starts the
    // right one at {126, 22}. The last row of a column sits at y = 22 + 10·19 = 212.
    int slot = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // The object name is built on the stack ("cbA", "cbB", …); setObjectName copies it into a
        // QString.
        const char name[] = {'c', 'b', letter, '\0'};
        QRect place;
        // A hidden letter keeps a checkbox and a binding but gets an empty QRect, so it takes no
        // room.
        if (!ExportForm::isHiddenCategory(letter)) {
            place = QRect(slot < 11 ? 10 : 126, 22 + (slot % 11) * 19, 114, 19);
            ++slot;
        }
        check(f.category(letter), g1, place, name);
    }

    // Stores, and below them the barcode-length group that F11 shows.
    grpShuKu_ = group(f.grpShuKu, this, {260, 128, 168, 233}, "grpShuKu");
    check(f.cbShuKuAll, grpShuKu_, {10, 16, 150, 20}, "cbShuKuAll", &ExportForm::cbShuKuAllClick);
    lstShuKu_ = bind(f.lstShuKu, new QListWidget, grpShuKu_, {8, 36, 152, 193}, "lstShuKu");
    // itemChanged also fires when refresh fills the list, hence the guard. Rows outside the
    // model's item list are ignored, and only the check state is copied.
    connect(lstShuKu_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = lstShuKu_->row(item);
        if (refreshing_ || row < 0 || row >= static_cast<int>(form_.lstShuKu.items.size()))
            return;
        form_.lstShuKu.items[static_cast<size_t>(row)].ticked = item->checkState() == Qt::Checked;
    });
    QWidget* len = group(f.grpBar, this, {260, 309, 168, 52}, "grpBar");
    check(f.cb905, len, {6, 4, 158, 22}, "cb905");
    check(f.cbLen, len, {6, 28, 20, 20}, "cbLen", &ExportForm::cbLenClick);
    cbOnlyLen_ = bind(f.cbOnlyLen, new QComboBox, len, {28, 26, 134, 22}, "cbOnlyLen");
    cbOnlyLen_->addItems(f.cbOnlyLen.items);
    // activated fires only on a user choice, not when the index is set in code.
    connect(cbOnlyLen_, &QComboBox::activated, this,
            [this](int index) { form_.cbOnlyLen.selectedIndex = index; });

    // Options column.
    check(f.cbGuan, this, {434, 128, 184, 22}, "cbGuan");
    check(f.cbISBN, this, {434, 150, 184, 22}, "cbISBN");
    label(f.Label4, this, {454, 172, 164, 20}, "Label4");
    check(f.cbTiaoma, this, {434, 194, 184, 22}, "cbTiaoma", &ExportForm::cbBianMaClick);
    radio(f.rbInitDate, this, {454, 216, 164, 22}, "rbInitDate", [&f] { f.selectDateBasis(true); });
    radio(f.rbBMDate, this, {454, 238, 164, 22}, "rbBMDate", [&f] { f.selectDateBasis(false); });
    check(f.cbOkBook, this, {434, 260, 184, 22}, "cbOkBook");
    check(f.cbTmPrice, this, {434, 282, 184, 22}, "cbTmPrice");
    check(f.cb905e, this, {434, 304, 184, 22}, "cb905e");
    QLabel* prefix = label(f.Label7, this, {434, 334, 82, 18}, "Label7");
    // The prefix label uses a smaller 12 px font in navy.
    prefix->setFont(windowFont(qRound(12 * scale_)));
    prefix->setStyleSheet(QStringLiteral("color: navy"));
    edit(f.edBarLeft, this, {518, 330, 98, 24}, "edBarLeft");

    // 801 field.
    QWidget* p1 = panel(f.Panel1, this, {10, 368, 302, 36}, "Panel1");
    // A gap after each button's caption, so that a caption is not read with the next button.
    label(f.Label8, p1, {6, 8, 58, 20}, "Label8");
    radio(f.rbR801A, p1, {68, 7, 54, 22}, "rbR801A", [&f] { f.select801(0); });
    radio(f.rbR801B, p1, {128, 7, 54, 22}, "rbR801B", [&f] { f.select801(1); });
    // edR801_ is assigned just below, but the lambda only runs on a click, after buildControls has
    // finished.
    radio(f.rbR801C, p1, {188, 7, 54, 22}, "rbR801C", [this] {
        form_.select801(2);
        edR801_->setFocus();
    });
    edR801_ = edit(f.edR801, p1, {244, 6, 52, 24}, "edR801");

    // Progress and commands: the titles done, and below them the share and the time left.
    QLabel* count = label(f.lbNum, this, {318, 362, 106, 30}, "lbNum");
    // The count sits at the bottom right of its box, just above the progress bar.
    count->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    count->setFont(windowFont(qRound(12 * scale_)));
    pgBar_ = bind(f.pgBar, new QProgressBar, this, {318, 394, 106, 9}, "pgBar");
    // The bar runs from 0 to 100 without text, so the form's progress is shown as a share in
    // percent.
    pgBar_->setRange(0, 100);
    pgBar_->setTextVisible(false);
    // The places of the check and the preview are taken by the progress while a run goes.
    button(f.btCheck, this, {318, 368, 52, 34}, "btCheck", [this] { btCheckClick(); });
    button(f.btPreview, this, {372, 368, 52, 34}, "btPreview", [this] { btPreviewClick(); });
    button(f.bbtExport, this, {430, 368, 106, 34}, "bbtExport", [this] { bbtExportClick(); });
    // Quitting goes through close(), so closeEvent is called.
    auto* quit = button(f.BitBtn2, this, {542, 368, 74, 34}, "BitBtn2", [this] { close(); });
    quit->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
}
