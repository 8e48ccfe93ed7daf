#include "app/datamodule.h"

#include <QCoreApplication>

#include "app/flashwindow.h"
#include "db/database.h"

LibDataModule::LibDataModule(StartupState& state) : state_(state) {
    LibDBBeforeConnect();
    libDB_ = Database::open(parameters_.odbcName, parameters_.user, parameters_.password);
    LibDBAfterConnect();
}

LibDataModule::~LibDataModule() = default;

void LibDataModule::LibDBBeforeConnect() {
    readStoredParameters(parameters_);
    state_.statusText = kStatusConnecting;
    flash_ = std::make_unique<FlashWindow>(state_.statusText);
    flash_->show();
    // The attempt blocks the event loop: the splash must be on screen before it starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    flash_->repaint();
}

void LibDataModule::LibDBAfterConnect() {
    flash_.reset();
    state_.statusText = kStatusOk;
}
