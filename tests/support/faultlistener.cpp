/*
 * Runs a loopback TCP listener on its own thread that accepts connections and mistreats them as
 * Behaviour says. The constructor binds, listens, reads back its port and starts serve(). serve
 * polls, accepts and counts connections until stopping_ is set. The destructor sets that flag and
 * joins, so it waits about one 50 ms poll at most.
 */
#include "faultlistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

FaultListener::FaultListener(Behaviour behaviour) : behaviour_(behaviour) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname then reads back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FaultListener::~FaultListener() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void FaultListener::serve() {
    std::vector<int> kept;
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ++accepted_;
        switch (behaviour_) {
            case Behaviour::Silent:
                // Silent connections stay open, with nothing sent, until serve() returns after
                // stopping_ is set.
                kept.push_back(connection);
                break;
            case Behaviour::Reset: {
                // Closing with a zero linger time sends RST instead of FIN.
                const linger reset{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(connection);
                break;
            }
            case Behaviour::Close:
                ::close(connection);
                break;
        }
    }
    for (const int connection : kept)
        ::close(connection);
}
