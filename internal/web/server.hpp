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
// costs a socket and a small buffer but no thread. Handlers run to completion
// on the thread that read their request; the pool is several times the core
// count so that a handler blocked on a password hash or a disk sync leaves
// plenty of threads for everyone else.
class Server {
public:
    Server(Handler handler, std::size_t threads);

    // Binds "host:port" (an empty host: every interface); an error text on
    // failure.
    std::optional<std::string> listen(const std::string& addr);

    // The bound port, or the one asked for before binding.
    unsigned short port() const { return port_; }

    // Serves until the listener fails; returns the failure's text.
    std::string serve();

    // Makes serve() return; safe from any thread.
    void stop() { ioc_.stop(); }

    static std::size_t defaultThreads();

private:
    void accept();

    Handler handler_;
    std::size_t threads_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::string failure_;
};

}  // namespace crm::web
