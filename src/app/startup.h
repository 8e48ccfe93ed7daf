#pragma once

// Program start: the data module with its connection, then the first window: the export window
// when the connection is open, the connection-parameters dialog otherwise.

#include <QString>
#include <memory>

#include "app/startupstate.h"

class LibDataModule;
class QWidget;

class Startup {
  public:
    Startup();
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    // Creates the data module and the first window (not yet shown), which becomes the main
    // window. Never throws: any failure leads to the parameters dialog. Returns nullptr when
    // the user gave the connection attempt up (the splash window's 取消): the program ends.
    QWidget* createMainWindow();
    bool cancelled() const { return cancelled_; }

    const StartupState& state() const { return state_; }
    // The text of the failure that led to the parameters dialog; empty when there was none.
    const QString& failure() const { return failure_; }
    LibDataModule* dataModule() const { return dataModule_.get(); }

  private:
    StartupState state_;
    QString failure_;
    bool cancelled_ = false;
    std::unique_ptr<LibDataModule> dataModule_;
    // Declared after the data module: the window goes first, as it uses the connection.
    std::unique_ptr<QWidget> mainWindow_;
};

// The program: no arguments are read. Returns the exit code of the event loop.
int runApplication(int argc, char** argv);
