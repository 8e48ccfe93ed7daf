#pragma once

// The data module `TLibDM`: owns the one database connection `LibDB`, which it opens while it
// is being created, showing the splash window meanwhile.

#include <memory>
#include <stdexcept>

#include "app/connectionstore.h"
#include "app/startupstate.h"

class Database;
class FlashWindow;

// The user gave the connection attempt up with the splash window's 取消 button.
struct ConnectionCancelled : std::runtime_error {
    ConnectionCancelled() : std::runtime_error("connection cancelled") {}
};

class LibDataModule {
  public:
    // Opens the connection with the stored parameters (the defaults when nothing is stored),
    // keeping the splash window painted and counting the seconds meanwhile. Throws DbError,
    // DigitDecodeError or StoreError when it cannot, ConnectionCancelled when the user gives it
    // up; the splash window is gone then too.
    explicit LibDataModule(StartupState& state);
    ~LibDataModule();
    LibDataModule(const LibDataModule&) = delete;
    LibDataModule& operator=(const LibDataModule&) = delete;

    Database& LibDB() { return *libDB_; }

  private:
    void LibDBBeforeConnect();
    void LibDBAfterConnect();
    void connect();

    StartupState& state_;
    // The connection's alias and parameter list before it opens.
    ConnectionParameters parameters_;
    std::unique_ptr<FlashWindow> flash_;
    std::unique_ptr<Database> libDB_;
};
