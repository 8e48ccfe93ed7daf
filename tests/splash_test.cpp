// The splash window while a server keeps the connection attempt waiting: a listener on
// 127.0.0.1 that accepts and stays silent, reached through the real FreeTDS driver.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/flashwindow.h"
#include "app/startup.h"
#include "apptestsupport.h"
#include "support/faultlistener.h"
#include "support/odbcconfig.h"

namespace {

bool splashExists() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "TFlash")
            return true;
    return false;
}

// A server that accepts the connection and stays silent: the splash window counts the seconds
// and keeps painting, and its 取消 button ends the attempt, and with it the program.
TEST(Splash, CountsTheSecondsAndCancelEndsTheAttempt) {
    ensureApplication();
    TestStore store;
    // The FreeTDS driver; unixODBC reads where its files are once per process.
    OdbcConfig(store.folder(), {});
    FaultListener silent(FaultListener::Behaviour::Silent);
    store.write(QStringLiteral("[General]\nODBCNAME=\"DRIVER=FreeTDS;SERVER=127.0.0.1;PORT=%1;"
                               "DATABASE=LibDB;TDS_Version=7.4\"\n")
                    .arg(silent.port())
                    .toUtf8());
    QStringList waited;
    int paints = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* flash = dynamic_cast<FlashWindow*>(widget)) {
                if (waited.isEmpty() || waited.back() != flash->lbWaited()->text())
                    waited << flash->lbWaited()->text();
                ++paints;
                flash->repaint();
                if (waited.contains(QStringLiteral("已等待 2 秒")))
                    QTest::mouseClick(flash->btCancel(), Qt::LeftButton);
            }
    });
    watch.start(50);
    QElapsedTimer clock;
    clock.start();
    Startup startup;
    QWidget* window = startup.createMainWindow();
    watch.stop();

    EXPECT_EQ(window, nullptr) << startup.failure().toStdString();
    EXPECT_TRUE(startup.cancelled());
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_FALSE(splashExists());
    EXPECT_GE(silent.accepted(), 1);
    EXPECT_TRUE(waited.contains(QStringLiteral("已等待 1 秒"))) << waited.join(",").toStdString();
    EXPECT_GT(paints, 20);
}

// The company's name stays whole inside the splash window.
TEST(Splash, TheNameIsNotCutAtTheRightEdge) {
    ensureApplication();
    FlashWindow flash(QStringLiteral("系统正在连接数据库，请稍候..."));
    auto* name = flash.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(name, nullptr);
    EXPECT_LE(name->x() + name->fontMetrics().horizontalAdvance(name->text()), flash.width() - 4);
    EXPECT_EQ(name->y(), 24);
}

}  // namespace
