#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/web/router.hpp"
#include "internal/web/server_limits.hpp"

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
// page on another connection. A reading request whose page outgrows
// kLargeBodyBytes moves to a third pool, one thread per I/O thread at the
// same lower priority, and sends its page in pieces as it builds it, each
// written before the next is made: a page of any size holds a piece or two
// in memory, and neither its building nor a slow reader of it holds up
// anyone else's requests or writes.
class Server {
public:
    // `ioThreads` runs the I/O and the reading requests; `workThreads` the
    // requests that change state.
    Server(Handler handler, std::size_t ioThreads, std::size_t workThreads,
           ServerLimits limits = {});

    // Binds "host:port" (an empty host: every interface); an error text on
    // failure.
    std::optional<std::string> listen(const std::string& addr);

    // The bound port, or the one asked for before binding.
    unsigned short port() const { return port_; }

    // Serves until the listener fails; returns the failure's text.
    std::string serve();

    // Makes serve() return; safe from any thread.
    void stop();

    // The cores this process may run on.
    static std::size_t usableCores();

private:
    void accept();
    void serveConnection(boost::asio::ip::tcp::socket socket, boost::asio::io_context& loop);
    void returnFreedMemory();
    static std::vector<std::unique_ptr<boost::asio::io_context>> makeLoops(std::size_t count);

    Handler handler_;
    ServerLimits limits_;
    std::atomic<std::size_t> open_{0};  // connections, refused ones included
    std::size_t ioThreads_;
    std::size_t workThreads_;
    // One event loop per I/O thread, each with its own share of the
    // connections, so the threads never contend for one queue.
    std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::size_t nextLoop_ = 0;
    boost::asio::io_context work_;   // run by the work threads
    boost::asio::io_context pages_;  // large pages, run by the page threads
    std::unique_ptr<boost::asio::steady_timer> trimTimer_;
    std::size_t leastFree_ = SIZE_MAX;  // free heap bytes, lowest since the last trim
    unsigned short port_ = 0;
    std::string failure_;
};

}  // namespace crm::web
