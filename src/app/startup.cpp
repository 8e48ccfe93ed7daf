#include "app/startup.h"

#include <QApplication>
#include <cstdlib>

#include "app/connectionattempt.h"
#include "app/datamodule.h"
#include "app/dbparadialog.h"
#include "app/desktopintegration.h"
#include "run/processsetup.h"
#include "window/errorreport.h"
#include "window/exportwindow.h"

Startup::Startup() = default;

Startup::~Startup() = default;

QWidget* Startup::createMainWindow() {
    try {
        dataModule_ = std::make_unique<LibDataModule>(state_);
        if (state_.statusText == kStatusOk)
            mainWindow_ = std::make_unique<ExportWindow>(dataModule_->LibDB());
    } catch (const ConnectionCancelled&) {
        cancelled_ = true;
        return nullptr;
    } catch (const std::exception& e) {
        failure_ = QString::fromUtf8(e.what());
    } catch (...) {
        failure_ = QStringLiteral("unknown failure");
    }
    if (!mainWindow_)
        mainWindow_ = std::make_unique<DbParaDialog>(failure_);
    return mainWindow_.get();
}

int runApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    prepareProcessForRuns();
    // The program's name on the task bar; as the application name it leaves window captions as
    // they are.
    QApplication::setApplicationName(errorreport::caption());
    integrateWithDesktop(application);
    Startup startup;
    QWidget* window = startup.createMainWindow();
    if (!window) {
        // Given up while connecting: nothing was opened or written. The attempt still waits in
        // the driver, which must not meet the program's end half way.
        if (ConnectionAttempt::anyUnderWay())
            std::_Exit(0);
        return 0;
    }
    window->show();
    return QApplication::exec();
}
