#include "internal/web/server.hpp"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <thread>

#include "internal/web/connection.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/memory_trim.hpp"
#include "internal/web/thread_pools.hpp"

namespace crm::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

ServerThreads atLeastOne(ServerThreads t) {
    return {std::max<std::size_t>(1, t.io),
            std::max<std::size_t>(1, t.writes),
            std::max<std::size_t>(1, t.pages),
            std::max<std::size_t>(1, t.probes),
            t.storeOnLoop,
            std::max<std::size_t>(1, t.requests)};
}

std::vector<std::unique_ptr<asio::io_context>> makeLoops(std::size_t count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (std::size_t i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
}

}  // namespace

Server::Server(const Router& routes, ServerThreads threads, ServerLimits limits)
    : limits_(limits),
      threads_(atLeastOne(threads)),
      loops_(makeLoops(threads_.io)),
      writes_(static_cast<int>(threads_.writes)),
      pages_(static_cast<int>(threads_.pages)),
      probes_(static_cast<int>(threads_.probes)),
      requests_(threads_.storeOnLoop
                    ? std::nullopt
                    : std::make_optional<asio::io_context>(static_cast<int>(threads_.requests))),
      dispatch_(routes, writes_, pages_, probes_, requests_ ? &*requests_ : nullptr, limits_),
      listener_(loops_),
      signals_(*loops_.front()),
      stopDeadline_(*loops_.front()) {}

Server::~Server() {
    // Connections still queued end as the loops go, after the rest of the
    // server: they must not report to it then.
    dispatch_.stopping = false;
}

std::size_t Server::usableCores() { return web::usableCores(); }

void Server::serveConnection(tcp::socket socket, asio::io_context& loop) {
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Counted at once: the connection uncounts itself when it ends.
    const bool refused =
        dispatch_.open.fetch_add(1, std::memory_order_relaxed) >= limits_.maxConnections;
    std::shared_ptr<Connection> connection;
    try {
        connection = std::make_shared<Connection>(std::move(socket), dispatch_);
    } catch (...) {
        dispatch_.open.fetch_sub(1, std::memory_order_relaxed);
        throw;
    }
    // It starts on its own loop, where all its I/O runs.
    asio::post(loop,
               [connection, refused] { connection->guard([&] { connection->start(refused); }); });
}

void Server::stop() {
    for (auto& loop : loops_) loop->stop();
    writes_.stop();
    pages_.stop();
    probes_.stop();
    if (requests_) requests_->stop();
}

void Server::awaitSignal() {
    signals_.async_wait([this](boost::system::error_code ec, int signal) {
        if (ec) return;
        if (stopSignal_ != 0) {
            logError("second signal: stopping at once");
            std::_Exit(1);
        }
        beginStop(signal);
        awaitSignal();
    });
}

void Server::beginStop(int signal) {
    stopSignal_ = signal;
    listener_.close();
    // Set before `stopping`, which publishes it to the connections' threads.
    dispatch_.ended = [this] {
        asio::post(*loops_.front(), [this] {
            if (dispatch_.open.load() == 0) finishStop(false);
        });
    };
    dispatch_.stopping = true;
    const auto open = dispatch_.live.snapshot();
    const std::string line = std::string("CRM server stopping on ") +
                             (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": " +
                             std::to_string(open.size()) + " connections open\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
        // Standard output is gone; the stop goes on regardless.
    }
    for (const auto& connection : open) connection->stopLater();
    stopDeadline_.expires_after(limits_.shutdownTimeout);
    stopDeadline_.async_wait([this](boost::system::error_code ec) {
        if (!ec) finishStop(true);
    });
    if (dispatch_.open.load() == 0) finishStop(false);
}

void Server::finishStop(bool timedOut) {
    if (stopFinished_) return;
    stopFinished_ = true;
    if (timedOut) {
        const auto cut = dispatch_.open.load();
        logError(std::to_string(cut) + (cut == 1 ? " connection" : " connections") +
                 " cut at the shutdown timeout");
    }
    stopDeadline_.cancel();
    stop();
}

std::string Server::serve() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    awaitSignal();
    listener_.accept(
        [this](tcp::socket socket, asio::io_context& loop) noexcept {
            try {
                serveConnection(std::move(socket), loop);
            } catch (const std::exception& e) {
                reportFailure("connection dropped: ", e.what());
            } catch (...) {
                reportFailure("connection dropped: ", "unknown exception");
            }
        },
        [this](std::string failure) {
            failure_ = std::move(failure);
            stop();
        });
    MemoryTrim trim(writes_);
    trim.start();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    for (auto& loop : loops_) keepRunning.push_back(asio::make_work_guard(*loop));
    keepRunning.push_back(asio::make_work_guard(writes_));
    keepRunning.push_back(asio::make_work_guard(pages_));
    keepRunning.push_back(asio::make_work_guard(probes_));
    if (requests_) keepRunning.push_back(asio::make_work_guard(*requests_));

    std::vector<std::thread> threads;
    startPool(threads, writes_, threads_.writes, Priority::background);
    startPool(threads, pages_, threads_.pages, Priority::background);
    startPool(threads, probes_, threads_.probes, Priority::normal);
    // At the I/O threads' priority: these are the loop's own pages.
    if (requests_) startPool(threads, *requests_, threads_.requests, Priority::normal);
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        startPool(threads, *loops_[i], 1, Priority::normal);
    }
    runLoop(*loops_.front());
    stop();
    for (auto& t : threads) t.join();
    signals_.cancel();
    return failure_.empty() ? "server stopped" : failure_;
}

}  // namespace crm::web
