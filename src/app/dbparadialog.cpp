/*
 * Builds the connection-parameters dialog at fixed pixel positions: red advice lines, an optional
 * wrapped failure text with advice below it, two buttons, and a hidden group box that holds the
 * ODBC name, user and password edits. The constructor measures the failure block first, because
 * its height (extra_) pushes down both the window size and the group box, and btModClick later
 * uses extra_ again to grow the window so the group box shows. FormCreate reads the stored
 * parameters into the edits, and an exception it throws is reported without stopping construction.
 * An event filter on the children turns Enter into a move to the next control, and btOkClick
 * writes the edits back and closes the dialog.
 */
#include "app/dbparadialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <cmath>

#include "app/connectionstore.h"
#include "window/errorreport.h"
#include "window/windowfont.h"

namespace {

const QColor kRed(255, 0, 0);
const QColor kNavy(0, 0, 128);

// Creates a coloured label and sizes it to its text with adjustSize, so callers can place it using
// width() and height().
QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

// Same as above, with the label's top-left then moved to `position`; moving does not change the
// size already set.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QColor& colour,
              QPoint position) {
    QLabel* created = label(parent, name, text, colour);
    created->move(position);
    return created;
}

// A label whose right edge is a little left of `right`, centred on the 20-pixel high edit box
// at `editTop`, so that it neither touches the box nor sits below its text.
QLabel* rightAlignedLabel(QWidget* parent, const char* name, const QString& text, int right,
                          int editTop) {
    QLabel* created = label(parent, name, text, kNavy);
    // Example: a label 60 wide and 16 high, with right 72 and editTop 16, goes to x = 72 - 4 - 60
    // = 8 and y = 16 + (20 - 16) / 2 = 18.
    created->move(right - 4 - created->width(), editTop + (20 - created->height()) / 2);
    return created;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* created = new QPushButton(text, parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(geometry);
    return created;
}

// Masked boxes echo password characters, and the style sheet sets which character is shown.
QLineEdit* edit(QWidget* parent, const char* name, QRect geometry, bool masked) {
    auto* created = new QLineEdit(parent);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(geometry);
    if (masked) {
        created->setEchoMode(QLineEdit::Password);
        created->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    }
    return created;
}

}  // namespace

// CustomizeWindowHint leaves only the listed hints, so the window has a title, a system menu and a
// close button but no minimise or maximise button.
DbParaDialog::DbParaDialog(const QString& failure, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TDbPara"));
    setWindowTitle(QStringLiteral("设置数据库连接参数"));
    setFont(windowFont(12));

    label(this, "Label4", QStringLiteral("数据库连接出错！！！"), kRed, {24, 8});
    label(this, "Label5", QStringLiteral("首先检查数据库服务器是否已运行；"), kRed, {48, 32});
    label(this, "Label8", QStringLiteral("再检查与服务器的通信是否正常；"), kRed, {48, 48});
    label(this, "Label6", QStringLiteral("再检查数据库参数是否是正确（注意不要随意改动）。"), kRed,
          {48, 64});
    label(this, "Label7", QStringLiteral("确定无误后，重新运行系统。或与系统管理员联系。"), kRed,
          {50, 80});

    // The failure block is laid out before the fixed size and the group box, because both move
    // down by extra_; 105 is the height of the dialog without a failure.
    extra_ = showFailure(failure);
    setFixedSize(483, 105 + extra_);

    btMod = button(this, "btMod", QStringLiteral("修改数据库连接参数"), {352, 40, 121, 25});
    btExit = button(this, "btExit", QStringLiteral("取消"), {352, 72, 121, 25});

    grbBox = new QGroupBox(this);
    grbBox->setObjectName(QStringLiteral("grbBox"));
    grbBox->setGeometry(8, 112 + extra_, 465, 113);
    // The fixed height of 105 + extra_ ends above the group's top at 112 + extra_, so the group
    // box stays out of view until btModClick enlarges the window.
    grbBox->hide();
    rightAlignedLabel(grbBox, "Label1", QStringLiteral("ODBC名称"), 72, 16);
    rightAlignedLabel(grbBox, "Label2", QStringLiteral("登录标识号"), 72, 40);
    rightAlignedLabel(grbBox, "Label3", QStringLiteral("密码"), 72, 64);
    QLabel* label10 = label(grbBox, "Label10", QStringLiteral("请不要随意改动！！！"), kRed);
    QFont underlined = windowFont(15);
    underlined.setUnderline(true);
    label10->setFont(underlined);
    // The label is sized again after the larger underlined font is set, so its width fits the new
    // text before it is placed.
    label10->adjustSize();
    label10->move(302, 24);
    label(grbBox, "Label9",
          QStringLiteral("注意：此参数是与数据库连接使用的参数，非操作员用户和密码。"), kRed,
          {8, 93});
    edOdbc = edit(grbBox, "edOdbc", {72, 16, 121, 20}, false);
    edUser = edit(grbBox, "edUser", {72, 40, 121, 20}, true);
    edPass = edit(grbBox, "edPass", {72, 64, 121, 20}, true);
    btOk = button(grbBox, "btOk", QStringLiteral("保存数据库连接参数"), {336, 56, 121, 25});

    // Tab runs from btExit to btMod and then through the three edits to btOk, and focus starts on
    // btExit.
    setTabOrder(btExit, btMod);
    setTabOrder(btMod, edOdbc);
    setTabOrder(edOdbc, edUser);
    setTabOrder(edUser, edPass);
    setTabOrder(edPass, btOk);
    btExit->setFocus();

    // The dialog sees every key before the focused control does.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(btMod, &QPushButton::clicked, this, &DbParaDialog::btModClick);
    connect(btOk, &QPushButton::clicked, this, &DbParaDialog::btOkClick);
    connect(btExit, &QPushButton::clicked, this, &DbParaDialog::btExitClick);

    // The dialog is centred in the screen's available area; with no screen it keeps its default
    // position.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    // A failure here is reported and the dialog opens all the same.
    try {
        FormCreate();
    } catch (const std::exception& e) {
        errorreport::show(this, QString::fromUtf8(e.what()));
    }
}

// Creates edError and lbAdvice even for an empty failure and only hides them, so both pointers are
// always set after construction.
int DbParaDialog::showFailure(const QString& failure) {
    // The width of 451 leaves 24 pixels on the left and 8 on the right of the 483-pixel dialog.
    constexpr int kLeft = 24, kTop = 100, kWidth = 483 - 24 - 8;
    edError = new QTextEdit(this);
    edError->setObjectName(QStringLiteral("edError"));
    edError->setReadOnly(true);
    edError->setFrameShape(QFrame::NoFrame);
    edError->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: #404040; }"));
    // Long driver texts and paths break anywhere rather than run past the edge.
    edError->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edError->setPlainText(failure.trimmed());
    // Laid out at its final width (the box wraps at its viewport's): whole up to about ten
    // lines, a longer text scrolls.
    edError->setGeometry(kLeft, kTop, kWidth, 1);
    edError->document()->setTextWidth(edError->viewport()->width());
    // The height is capped at 160 pixels. The frame width is counted twice, for top and bottom,
    // and is 0 here because the frame shape is NoFrame.
    const int errorHeight = std::min(
        160, int(std::ceil(edError->document()->size().height())) + 2 * edError->frameWidth());
    edError->setGeometry(kLeft, kTop, kWidth, errorHeight);

    lbAdvice = label(this, "lbAdvice", failure.isEmpty() ? QString() : setupAdvice(), kNavy);
    lbAdvice->setWordWrap(true);
    lbAdvice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // heightForWidth gives the height of the wrapped advice at kWidth, so the label shows all its
    // lines.
    lbAdvice->setGeometry(kLeft, kTop + errorHeight + 4, kWidth, lbAdvice->heightForWidth(kWidth));

    edError->setVisible(!failure.isEmpty());
    lbAdvice->setVisible(!failure.isEmpty());
    // Returns the advice's bottom plus an 8-pixel margin, less the base height of 105. Example:
    // with errorHeight 40 the advice starts at 144; a 30-pixel label has bottom 173 (Qt's bottom
    // is top + height - 1), so extra is 173 + 8 - 105 = 76.
    return failure.isEmpty() ? 0 : lbAdvice->geometry().bottom() + 8 - 105;
}

void DbParaDialog::FormCreate() {
    setWindowTitle(QStringLiteral("设置数据库【") + QString::fromLatin1(kStoreKeyName) +
                   QStringLiteral("】连接参数"));
    // The edit boxes are filled in order, up to a value that cannot be read.
    ConnectionParameters stored{{}, {}, {}};
    try {
        readStoredParameters(stored);
    } catch (...) {
        // The edits are filled before the exception is passed back to the constructor, so the
        // values read so far still show.
        fillEdits(stored);
        throw;
    }
    fillEdits(stored);
}

void DbParaDialog::fillEdits(const ConnectionParameters& stored) {
    edOdbc->setText(stored.odbcName);
    edUser->setText(stored.user);
    edPass->setText(stored.password);
}

// Return and Enter move focus to the next control in tab order and are consumed; every other key
// returns false so the watched widget still gets it.
bool DbParaDialog::FormKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    focusNextChild();
    return true;
}

bool DbParaDialog::eventFilter(QObject* watched, QEvent* event) {
    // A focused button keeps Enter: it presses the button.
    if (event->type() == QEvent::KeyPress && !qobject_cast<QPushButton*>(watched))
        return FormKeyPress(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

void DbParaDialog::btModClick() {
    grbBox->show();
    // frame is the height of the title bar and border, so the client height becomes 261 + extra_ -
    // frame. Example: with extra_ 0 and a frame of 30 the height is 231, which shows the group box
    // down to 112 + 113 = 225.
    const int frame = frameGeometry().height() - geometry().height();
    setFixedHeight(261 + extra_ - frame);
}

void DbParaDialog::btOkClick() {
    const ConnectionParameters entered{edOdbc->text(), edUser->text(), edPass->text()};
    // The dialog closes whether or not the write succeeds; a failed write only adds the message.
    if (!writeConnectionParameters(entered))
        QMessageBox::information(
            this, QStringLiteral("提示信息"),
            QStringLiteral("保存您配置的参数失败！只有具有权限的用户，如Administrator才能修改，请"
                           "与系统管理员联系！"));
    close();
}

void DbParaDialog::btExitClick() {
    close();
}
