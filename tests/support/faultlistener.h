#pragma once

// A TCP listener on 127.0.0.1 (a free port) that misbehaves as a server in trouble does, for
// the database driver to meet: it accepts and then stays silent, closes every connection at
// once, or resets it. Not a server: it never answers.

#include <atomic>
#include <thread>

class FaultListener {
  public:
    enum class Behaviour { Silent, Close, Reset };

    explicit FaultListener(Behaviour behaviour);
    ~FaultListener();  // closes what it accepted
    FaultListener(const FaultListener&) = delete;
    FaultListener& operator=(const FaultListener&) = delete;

    int port() const { return port_; }
    // Connections accepted so far.
    int accepted() const { return accepted_; }

  private:
    void serve();

    Behaviour behaviour_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
