#include "internal/web/server.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <thread>

#include "internal/web/connection.hpp"
#include "internal/web/memory_trim.hpp"
#include "internal/web/thread_pools.hpp"

namespace crm::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

ServerThreads atLeastOne(ServerThreads t) {
    return {std::max<std::size_t>(1, t.io), std::max<std::size_t>(1, t.writes),
            std::max<std::size_t>(1, t.pages)};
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
      dispatch_(routes, writes_, pages_, limits_),
      listener_(loops_) {}

Server::~Server() = default;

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
}

std::string Server::serve() {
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

    std::vector<std::thread> threads;
    startPool(threads, writes_, threads_.writes, Priority::background);
    startPool(threads, pages_, threads_.pages, Priority::background);
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        startPool(threads, *loops_[i], 1, Priority::normal);
    }
    runLoop(*loops_.front());
    stop();
    for (auto& t : threads) t.join();
    return failure_.empty() ? "server stopped" : failure_;
}

}  // namespace crm::web
