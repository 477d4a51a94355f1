#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include "internal/web/router.hpp"

namespace crm::web {

// Plain HTTP/1.1 over TCP with one handler.
//
// Connections are served asynchronously, so an idle keep-alive connection
// costs a socket and a few small buffers but no thread. There is one I/O
// thread per usable core: reading requests (GET, HEAD) run to completion on
// the thread that parsed them, so a page is never preempted by another
// request of ours. Requests that change state hash passwords (tens of
// milliseconds of CPU) or wait for a disk sync; they run on a separate,
// larger pool at a lower scheduling priority, so that neither can hold up a
// page on another connection.
class Server {
public:
    // `ioThreads` runs the I/O and the reading requests; `workThreads` the
    // requests that change state.
    Server(Handler handler, std::size_t ioThreads, std::size_t workThreads);

    // Binds "host:port" (an empty host: every interface); an error text on
    // failure.
    std::optional<std::string> listen(const std::string& addr);

    // The bound port, or the one asked for before binding.
    unsigned short port() const { return port_; }

    // Serves until the listener fails; returns the failure's text.
    std::string serve();

    // Makes serve() return; safe from any thread.
    void stop() {
        ioc_.stop();
        work_.stop();
    }

    // The cores this process may run on.
    static std::size_t usableCores();

private:
    void accept();

    Handler handler_;
    std::size_t ioThreads_;
    std::size_t workThreads_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::io_context work_;  // run by the work threads
    unsigned short port_ = 0;
    std::string failure_;
};

}  // namespace crm::web
