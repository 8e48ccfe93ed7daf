#pragma once

// The data module `TLibDM`: owns the one database connection `LibDB`, which it opens while it
// is being created, showing the splash window meanwhile.

#include <memory>

#include "app/connectionstore.h"
#include "app/startupstate.h"

class Database;
class FlashWindow;

class LibDataModule {
  public:
    // Opens the connection with the stored parameters (the defaults when nothing is stored).
    // Throws DbError, DigitDecodeError or StoreError when it cannot; the splash window is gone
    // then too.
    explicit LibDataModule(StartupState& state);
    ~LibDataModule();
    LibDataModule(const LibDataModule&) = delete;
    LibDataModule& operator=(const LibDataModule&) = delete;

    Database& LibDB() { return *libDB_; }

  private:
    void LibDBBeforeConnect();
    void LibDBAfterConnect();

    StartupState& state_;
    // The connection's alias and parameter list before it opens.
    ConnectionParameters parameters_;
    std::unique_ptr<FlashWindow> flash_;
    std::unique_ptr<Database> libDB_;
};
