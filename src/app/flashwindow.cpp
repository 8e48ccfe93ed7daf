/*
 * Builds a fixed 400 by 300 frameless splash window centred on the primary screen. It holds a name
 * label, a status line, a seconds-waited line and a cancel button, and it paints its own gradient
 * background and lettered icon. The constructor places the name label before computing icon_,
 * because the icon's rectangle depends on where that label ends up; paintEvent then draws the icon
 * at icon_. The status text is set once, and each call to showWaited rewrites the seconds line.
 */
#include "app/flashwindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "window/windowfont.h"

namespace {

// Moves the label before sizing it, so its width and x are known when the constructor adjusts its
// position.
QLabel* splashLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                    QPoint position) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(windowFont(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(position);
    label->adjustSize();
    return label;
}

}  // namespace

FlashWindow::FlashWindow(const QString& statusText)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TFlash"));
    setWindowTitle(QStringLiteral("Tarnvik软件"));
    // The program must not end when the splash goes before the first window opens.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(400, 300);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The company's name at (328, 24), moved left as far as its font needs to stay whole
    // inside the window, with the icon just left of it.
    QLabel* name =
        splashLabel(this, "Label1", QStringLiteral("Tarnvik软件"), QColor(0, 0, 128), {328, 24});
    constexpr int kMargin = 8;
    // Example: a name 90 pixels wide gives min(328, 400 - 8 - 90) = 302, so it moves left, and the
    // icon's x becomes min(296, 302 - 37) = 265.
    name->move(std::min(328, width() - kMargin - name->width()), 24);
    icon_ = QRect(std::min(296, name->x() - 33 - 4), 8, 33, 33);
    lbView_ = splashLabel(this, "lbView", QStringLiteral("系统正在初始化，请稍候..."), Qt::blue,
                          {16, 56});
    lbWaited_ = splashLabel(this, "lbWaited", QString(), Qt::blue, {16, 84});
    btCancel_ = new QPushButton(QStringLiteral("取消"), this);
    btCancel_->setObjectName(QStringLiteral("btCancel"));
    // Places the button 8 pixels in from the bottom-right corner, at x 312 and y 264.
    btCancel_->setGeometry(width() - kMargin - 80, height() - kMargin - 28, 80, 28);
    FormCreate(statusText);
}

void FlashWindow::showWaited(int seconds) {
    lbWaited_->setText(QStringLiteral("已等待 %1 秒").arg(seconds));
    // The label is resized for each count, so a longer number is not clipped.
    lbWaited_->adjustSize();
}

void FlashWindow::FormCreate(const QString& statusText) {
    lbView_->setText(statusText);
    lbView_->adjustSize();
}

// The background picture and the small icon at (296, 8), drawn rather than stored.
void FlashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(236, 242, 252));
    background.setColorAt(1, QColor(176, 196, 232));
    painter.fillRect(rect(), background);
    painter.setPen(QColor(0, 0, 128));
    // Shrinks the rectangle by one pixel so the outline's right and bottom lines fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    painter.setRenderHint(QPainter::Antialiasing);
    const QRect icon = icon_;
    painter.setBrush(QColor(0, 0, 128));
    // Insets the icon by one pixel so its antialiased edge stays within icon_.
    painter.drawRoundedRect(icon.adjusted(1, 1, -1, -1), 5, 5);
    painter.setPen(Qt::white);
    QFont mark = font();
    mark.setPixelSize(20);
    mark.setBold(true);
    painter.setFont(mark);
    painter.drawText(icon, Qt::AlignCenter, QStringLiteral("T"));
}
