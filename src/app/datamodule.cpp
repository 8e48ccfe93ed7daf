/*
 * Opens the application's one database connection in three steps that the constructor runs in
 * order: read and check the stored parameters and show the splash, wait for a ConnectionAttempt,
 * then drop the splash.
 */
#include "app/datamodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include "app/connectionattempt.h"
#include "app/flashwindow.h"
#include "db/database.h"

LibDataModule::LibDataModule(StartupState& state) : state_(state) {
    LibDBBeforeConnect();
    connect();
    LibDBAfterConnect();
}

LibDataModule::~LibDataModule() = default;

void LibDataModule::LibDBBeforeConnect() {
    readStoredParameters(parameters_);
    checkStoredOdbcName(parameters_.odbcName);
    state_.statusText = kStatusConnecting;
    flash_ = std::make_unique<FlashWindow>(state_.statusText);
    flash_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    flash_->repaint();
}

// The attempt runs on a thread of its own; meanwhile the splash counts the seconds and its
// 取消 button gives the attempt up.
void LibDataModule::connect() {
    ConnectionAttempt attempt(parameters_);
    QEventLoop waiting;
    QElapsedTimer clock;
    clock.start();
    bool cancelled = false;
    QTimer tick;
    // Every 100 ms: the whole seconds waited, 2,350 ms showing as 2, then a check whether the
    // attempt has ended.
    QObject::connect(&tick, &QTimer::timeout, &waiting, [&] {
        flash_->showWaited(int(clock.elapsed() / 1000));
        if (attempt.finished())
            waiting.quit();
    });
    QObject::connect(flash_->btCancel(), &QPushButton::clicked, &waiting, [&] {
        cancelled = true;
        waiting.quit();
    });
    tick.start(100);
    if (!attempt.finished())
        waiting.exec();
    if (cancelled) {
        flash_.reset();
        // Thrown before take(), so the abandoned attempt finishes on its own thread; a DbError
        // from take() instead leaves flash_ to go with the members when the constructor throws.
        throw ConnectionCancelled();
    }
    libDB_ = attempt.take();
}

void LibDataModule::LibDBAfterConnect() {
    flash_.reset();
    state_.statusText = kStatusOk;
}
