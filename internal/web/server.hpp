#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/web/dispatch.hpp"
#include "internal/web/listener.hpp"
#include "internal/web/router.hpp"
#include "internal/web/server_limits.hpp"

namespace crm::web {

// How many threads run each part of the server.
struct ServerThreads {
    // The I/O threads, each with its own event loop and its share of the
    // connections; the routes placed on the loop run here.
    std::size_t io = 1;
    // The routes placed on the write pool.
    std::size_t writes = 1;
    // The routes placed on the page pool. More than any one client's share
    // of it (see the handlers' bound on wide pages), so that one client's
    // slow readers never hold every thread.
    std::size_t pages = 1;
    // The routes placed on the probe threads.
    std::size_t probes = 2;
    // Whether the routes placed on the loop run there: false for a store
    // across a network, whose statements would wait on the loop (see
    // RunsOn::loop); they then run on the request threads.
    bool storeOnLoop = true;
    // The request threads, when storeOnLoop is false: enough to keep the
    // store's connections busy while each waits for its round trips.
    std::size_t requests = 1;
};

// Plain HTTP/1.1 over TCP for the routes of one router.
//
// Connections are served asynchronously, so an idle keep-alive connection
// costs a socket and a few small buffers but no thread. Each request runs
// where its route says (RunsOn): requests of small, bounded cost run to
// completion on the I/O thread that parsed them, so such a page is never
// preempted by another request of ours; requests that change state (a disk
// sync, a password hash) run on the write pool, and reading requests whose
// cost grows with the data on the page pool, both at a lower scheduling
// priority, so that neither can hold up a page on another connection. A
// page of the page pool past kLargeBodyBytes is sent in pieces as it is
// built, each written before the next is made: a page of any size holds a
// piece or two in memory.
class Server {
public:
    // `routes` must outlive the server.
    Server(const Router& routes, ServerThreads threads, ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds "host:port" (an empty host: every interface); an error text on
    // failure.
    base::Err listen(const std::string& addr) { return listener_.listen(addr); }

    // The bound port, or the one asked for before binding.
    unsigned short port() const { return listener_.port(); }

    // Serves until the listener fails or a stop ends; returns the failure's
    // text. SIGTERM or SIGINT starts a clean stop: no new connections,
    // connections waiting for a request closed, the requests under way
    // answered (their connections closed after the answer), until none is
    // left or the shutdown timeout passes. A second signal ends the process
    // at once with status 1.
    std::string serve();

    // Connections open now, refused ones included.
    std::size_t openConnections() const { return dispatch_.open.load(); }

    // Whether serve() returned because a signal stopped the server.
    bool stoppedBySignal() const { return stopSignal_ != 0; }

    // Makes serve() return; safe from any thread.
    void stop();

    // The cores this process may run on.
    static std::size_t usableCores();

private:
    void awaitSignal();
    void beginStop(int signal);
    void finishStop(bool timedOut);
    void serveConnection(boost::asio::ip::tcp::socket socket, boost::asio::io_context& loop);

    const ServerLimits limits_;
    const ServerThreads threads_;
    // One event loop per I/O thread, each with its own share of the
    // connections, so the threads never contend for one queue.
    std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
    boost::asio::io_context writes_;
    boost::asio::io_context pages_;
    boost::asio::io_context probes_;
    // The request threads' pool, when the loop's routes do not run there.
    std::optional<boost::asio::io_context> requests_;
    Dispatch dispatch_;
    Listener listener_;
    std::string failure_;
    // The clean stop, all on the first loop.
    boost::asio::signal_set signals_;
    boost::asio::steady_timer stopDeadline_;
    int stopSignal_ = 0;
    bool stopFinished_ = false;
};

}  // namespace crm::web
