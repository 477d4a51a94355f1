#include "internal/web/server.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "internal/web/exchange.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/request_reader.hpp"

namespace crm::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// The scheduling priority of threads that run state-changing requests.
constexpr int kWorkNice = 5;
// Most bytes asked of the socket by one read.
constexpr std::size_t kReadBytes = 64 * 1024;

// "1.2.3.4:5678" or "[::1]:5678"; IPv4 peers of a dual-stack socket are
// shown as IPv4.
std::string peerText(const tcp::endpoint& peer) {
    auto ip = peer.address();
    if (ip.is_v6() && ip.to_v6().is_v4_mapped()) {
        ip = asio::ip::make_address_v4(asio::ip::v4_mapped, ip.to_v6());
    }
    const std::string host = ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
    return host + ":" + std::to_string(peer.port());
}

// One client connection: reads a request, runs the handler, writes the
// response, and goes round again while the client keeps the connection.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Handler& handler, asio::io_context& work)
        : socket_(std::move(socket)), handler_(handler), work_(work) {}

    void start() {
        const auto peer = socket_.remote_endpoint();
        remote_ = peerText(peer);
        reader_.start();
        advance();
    }

    // Runs one piece of this connection's work. Whatever it throws ends this
    // connection alone: it never reaches the event loop, which serves all
    // the others.
    template <class Work>
    void guard(Work&& work) noexcept {
        try {
            work();
            return;
        } catch (const std::exception& e) {
            logError(std::string("connection dropped: ") + e.what());
        } catch (...) {
            logError("connection dropped: unknown exception");
        }
        close();
    }

    void close() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

private:
    using Step = RequestReader::Step;

    // Parses what has arrived and takes the next step of the request.
    void advance() {
        switch (reader_.parse()) {
            case Step::needMore:
                return readMore();
            case Step::header:
                return onHeader();
            case Step::done:
                return handle();
            case Step::failed:
                return refuse(reader_.status());
        }
    }

    void readMore() {
        auto& buffer = reader_.buffer();
        socket_.async_read_some(buffer.prepare(beast::read_size(buffer, kReadBytes)),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->guard([&] { self->onRead(ec, n); });
                                });
    }

    void onRead(beast::error_code ec, std::size_t n) {
        reader_.buffer().commit(n);
        if (ec == asio::error::eof) return refuse(0);
        if (ec) return close();
        advance();
    }

    void onHeader() {
        if (!reader_.expectsContinue()) return advance();
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->guard([&] { ec ? self->close() : self->advance(); });
                          });
    }

    void handle() {
        auto request = toRequest(reader_.take(), remote_, reader_.bodyKept());
        if (!request) return refuse(400);
        const auto method = request->message().method();
        if (method == http::verb::get || method == http::verb::head) return respondWith(*request);
        asio::post(work_, [self = shared_from_this(), request = std::move(*request)]() mutable {
            self->guard([&] { self->respondWith(request); });
        });
    }

    // Runs the handler and sends its response. Nothing else touches this
    // connection meanwhile, so it may run on any thread.
    void respondWith(Request& request) {
        res_.emplace();
        send(respond(handler_, request, *res_));
    }

    // Answers what could not be read (nothing when `status` is 0) and hangs up.
    void refuse(unsigned status) {
        if (status == 0) return close();
        res_.emplace();
        failureResponse(*res_, status);
        send(false);
    }

    void send(bool keepAlive) {
        http::async_write(
            socket_, *res_,
            [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                self->guard([&] { self->onSent(ec, keepAlive); });
            });
    }

    void onSent(beast::error_code ec, bool keepAlive) {
        // An idle connection keeps nothing of its last exchange.
        res_.reset();
        reader_.shrink();
        if (ec || !keepAlive) return close();
        reader_.start();
        advance();
    }

    tcp::socket socket_;
    const Handler& handler_;
    asio::io_context& work_;
    std::string remote_;
    RequestReader reader_;
    std::optional<Response> res_;
};

// Runs `loop` until it is stopped. Connections catch their own failures;
// should anything escape one all the same, only the work that threw is lost
// and the loop goes on serving.
void runLoop(asio::io_context& loop) {
    for (;;) {
        try {
            loop.run();
            return;
        } catch (const std::exception& e) {
            logError(std::string("event loop: ") + e.what());
        } catch (...) {
            logError("event loop: unknown exception");
        }
    }
}

struct HostPort {
    std::string host;
    std::string port;
};

std::optional<HostPort> splitHostPort(const std::string& addr) {
    const auto colon = addr.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = addr.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return HostPort{host, addr.substr(colon + 1)};
}

}  // namespace

Server::Server(Handler handler, std::size_t ioThreads, std::size_t workThreads)
    : handler_(std::move(handler)),
      ioThreads_(std::max<std::size_t>(1, ioThreads)),
      workThreads_(std::max<std::size_t>(1, workThreads)),
      loops_(makeLoops(ioThreads_)),
      acceptor_(*loops_.front()),
      work_(static_cast<int>(workThreads_)) {}

std::vector<std::unique_ptr<asio::io_context>> Server::makeLoops(std::size_t count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (std::size_t i = 0; i < count; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
    return loops;
}

std::size_t Server::usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::string> Server::listen(const std::string& addr) {
    const auto hp = splitHostPort(addr);
    const std::string prefix = "listen tcp " + addr + ": ";
    if (!hp) return prefix + "missing port in address";
    unsigned short port = 0;
    const auto [end, perr] =
        std::from_chars(hp->port.data(), hp->port.data() + hp->port.size(), port);
    if (perr != std::errc() || end != hp->port.data() + hp->port.size()) {
        return prefix + "unknown port";
    }
    port_ = port;

    std::vector<tcp::endpoint> candidates;
    if (hp->host.empty()) {
        candidates = {tcp::endpoint(tcp::v6(), port), tcp::endpoint(tcp::v4(), port)};
    } else {
        beast::error_code ec;
        tcp::resolver resolver(*loops_.front());
        auto results = resolver.resolve(hp->host, hp->port, ec);
        if (ec) return prefix + "lookup " + hp->host + ": " + ec.message();
        for (const auto& r : results) candidates.push_back(r.endpoint());
    }

    std::string lastError = "no address";
    for (const auto& ep : candidates) {
        beast::error_code ec;
        acceptor_.close(ec);
        acceptor_.open(ep.protocol(), ec);
        if (ec) {
            lastError = "socket: " + ec.message();
            continue;
        }
        if (ep.protocol() == tcp::v6() && hp->host.empty()) {
            acceptor_.set_option(asio::ip::v6_only(false), ec);
        }
        acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
        acceptor_.bind(ep, ec);
        if (ec) {
            lastError = "bind: " + ec.message();
            continue;
        }
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            lastError = "listen: " + ec.message();
            continue;
        }
        port_ = acceptor_.local_endpoint().port();
        return std::nullopt;
    }
    acceptor_.close();
    return prefix + lastError;
}

void Server::accept() {
    // Connections are dealt round the loops; each stays on its loop.
    auto& loop = *loops_[nextLoop_++ % loops_.size()];
    acceptor_.async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            try {
                auto connection = std::make_shared<Connection>(std::move(socket), handler_, work_);
                connection->guard([&] { connection->start(); });
            } catch (const std::exception& e) {
                logError(std::string("connection dropped: ") + e.what());
            }
            return accept();
        }
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) {
            failure_ = "accept: " + ec.message();
            stop();
            return;
        }
        // Out of descriptors or memory for the moment: try again shortly
        // rather than spin or give up.
        auto timer =
            std::make_shared<asio::steady_timer>(*loops_.front(), std::chrono::milliseconds(10));
        timer->async_wait([this, timer](beast::error_code) { accept(); });
    });
}

void Server::stop() {
    for (auto& loop : loops_) loop->stop();
    work_.stop();
}

std::string Server::serve() {
    accept();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    for (auto& loop : loops_) keepRunning.push_back(asio::make_work_guard(*loop));
    keepRunning.push_back(asio::make_work_guard(work_));

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workThreads_; ++i) {
        threads.emplace_back([this] {
            // Password hashes yield the processor to page requests; a
            // thread waiting for the disk is not affected either way.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkNice);
            runLoop(work_);
        });
    }
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        threads.emplace_back([this, i] { runLoop(*loops_[i]); });
    }
    runLoop(*loops_.front());
    stop();
    for (auto& t : threads) t.join();
    return failure_.empty() ? "server stopped" : failure_;
}

}  // namespace crm::web
