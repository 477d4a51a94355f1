#include "internal/web/server.hpp"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <exception>
#include <future>
#include <memory>
#include <sstream>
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
// Heap memory freed beyond this is given back to the system.
constexpr std::size_t kTrimStepBytes = 16 << 20;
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

using Clock = std::chrono::steady_clock;

// A failure caught while serving, on standard error; writing it cannot fail
// in turn.
void report(std::string_view what, std::string_view detail) noexcept {
    try {
        logError(std::string(what) + std::string(detail));
    } catch (...) {
        // Out of memory even for the line: the failure stays unreported.
    }
}

// How long a connection that was refused or answered with an error goes on
// reading (and dropping) what the client still sends, so that closing with
// unread bytes does not reset the connection before the answer arrives.
constexpr auto kLinger = std::chrono::seconds(2);

// One client connection: reads a request, runs the handler, writes the
// response, and goes round again while the client keeps the connection.
//
// Everything but the handler of a state-changing request runs on the
// connection's own loop; such a handler runs on the work pool and hands its
// response back to the loop. So does the handler of a reading request whose
// body grows past kLargeBodyBytes: it is served again on the page pool,
// where it sends its body in pieces through the loop and waits for each. One timer per connection
// enforces the current deadline: moving a deadline later costs nothing, the timer finds out when it
// fires and waits on.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Handler& handler, asio::io_context& work,
               asio::io_context& pages, const ServerLimits& limits, std::atomic<std::size_t>& open)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          handler_(handler),
          work_(work),
          pages_(pages),
          limits_(limits),
          open_(open) {}

    ~Connection() { open_.fetch_sub(1, std::memory_order_relaxed); }

    // Serves the connection, or answers 503 when `refused`.
    void start(bool refused) {
        beast::error_code gone;
        const auto peer = socket_.remote_endpoint(gone);
        if (gone) return close();
        remote_ = peerText(peer);
        phaseStart_ = Clock::now();
        deadline_ = phaseStart_ + limits_.headerTimeout;
        timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            self->guard([&] { self->onTimer(ec); });
        });
        if (refused) return refuse(503);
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
            report("connection dropped: ", e.what());
        } catch (...) {
            report("connection dropped: ", "unknown exception");
        }
        try {
            asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
        } catch (...) {
            // Nothing more can be done for it; its timer still ends it.
        }
    }

private:
    using Step = RequestReader::Step;
    enum class Phase { header, body, handling, writing, idle, lingering };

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
        if (phase_ == Phase::idle && !reader_.idle()) {
            // Part of the next request is in: its header's time starts.
            enter(Phase::header, limits_.headerTimeout);
        } else if (phase_ == Phase::body) {
            // The body's time grows with what has arrived: a client that
            // keeps up the least rate is never cut off.
            const auto allowed =
                std::chrono::milliseconds(reader_.bodyBytes() * 1000 / limits_.minBodyRate);
            setDeadline(phaseStart_ + limits_.bodyGrace + allowed);
        }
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
        phase_ = Phase::body;
        phaseStart_ = Clock::now();
        if (!reader_.expectsContinue()) return advance();
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        setDeadline(Clock::now() + limits_.writeTimeout);
        asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->guard([&] { ec ? self->close() : self->advance(); });
                          });
    }

    void handle() {
        auto request = toRequest(reader_.take(), remote_, reader_.bodyKept());
        if (!request) return refuse(400);
        // The handler's own time is not the client's.
        phase_ = Phase::handling;
        deadline_ = Clock::time_point::max();
        const auto method = request->message().method();
        if (method == http::verb::get || method == http::verb::head) {
            res_.emplace();
            try {
                return send(respond(handler_, *request, *res_, nullptr, true));
            } catch (const StopWriting&) {
                return serveInPieces(std::move(*request));
            }
        }
        asio::post(work_, [self = shared_from_this(), request = std::move(*request)]() mutable {
            self->guard([&] {
                self->res_.emplace();
                const bool keepAlive = respond(self->handler_, request, *self->res_);
                asio::post(self->socket_.get_executor(),
                           [self, keepAlive] { self->guard([&] { self->send(keepAlive); }); });
            });
        });
    }

    // Serves a reading request whose page is too large to be built on the
    // loop: on the page pool, sending the body as it is produced.
    void serveInPieces(Request request) {
        asio::post(pages_, [self = shared_from_this(), request = std::move(request)]() mutable {
            self->guard([&] {
                self->res_.emplace();
                Pieces out(*self, request);
                const bool keepAlive =
                    respond(self->handler_, request, *self->res_, &out) && out.framed();
                asio::post(self->socket_.get_executor(), [self, keepAlive, sent = out.begun()] {
                    self->guard([&] {
                        // A body sent in pieces has been written already.
                        sent ? self->onSent({}, keepAlive) : self->send(keepAlive);
                    });
                });
            });
        });
    }

    // Bytes on their way to the socket: a framing head, the bytes, a tail.
    struct Piece {
        std::string head;
        std::string bytes;
        std::string_view tail;
        std::promise<bool> written;
    };

    // The page pool's way to the socket: each piece is written on the loop
    // under the write deadline while the producer waits for it. Chunked for
    // HTTP/1.1; an HTTP/1.0 body ends with the connection.
    class Pieces : public BodySink {
    public:
        Pieces(Connection& connection, const Request& request)
            : connection_(connection),
              version_(request.version()),
              keepAlive_(request.message().keep_alive()) {}

        void begin(Response& res) override {
            begun_ = true;
            stampHeader(res, version_, keepAlive_ && framed());
            res.erase(http::field::content_length);
            if (framed()) res.chunked(true);
            std::ostringstream header;
            header << res.base();
            std::string none;
            connection_.writePiece(header.str(), none, {});
        }

        void piece(std::string& bytes) override {
            if (bytes.empty()) return;
            const bool chunk = framed();
            connection_.writePiece(chunk ? chunkSize(bytes.size()) : std::string(), bytes,
                                   chunk ? "\r\n" : "");
        }

        void end(std::string& bytes) override {
            if (!framed()) return piece(bytes);
            const bool last = bytes.empty();
            connection_.writePiece(last ? std::string() : chunkSize(bytes.size()), bytes,
                                   last ? "0\r\n\r\n" : "\r\n0\r\n\r\n");
        }

        bool begun() const { return begun_; }
        bool framed() const { return version_ >= 11; }

    private:
        static std::string chunkSize(std::size_t n) {
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
            return std::string(digits, end) + "\r\n";
        }

        Connection& connection_;
        unsigned version_;
        bool keepAlive_;
        bool begun_ = false;
    };

    // From the page pool: hands head, bytes and tail to the loop and returns
    // once they have been written, with `bytes` empty and its storage given
    // back. Throws StopWriting (cut off) when they cannot be: the connection
    // has ended or the client missed the write deadline.
    void writePiece(std::string head, std::string& bytes, std::string_view tail) {
        auto pending = std::make_shared<Piece>();
        pending->head = std::move(head);
        pending->bytes = std::move(bytes);
        pending->tail = tail;
        auto written = pending->written.get_future();
        asio::post(socket_.get_executor(), [self = shared_from_this(), pending] {
            self->guard([&] { self->startPiece(pending); });
        });
        // The write deadline ends every write; a loop that has stopped
        // never runs it, and the piece, owned by both, outlives the wait.
        bool ok = false;
        try {
            ok = written.wait_for(limits_.writeTimeout + kLinger) == std::future_status::ready &&
                 written.get();
        } catch (const std::future_error&) {
        }
        if (!ok) throw StopWriting{StopWriting::Why::cutOff};
        // The loop is done with the piece.
        bytes = std::move(pending->bytes);
        bytes.clear();
    }

    void startPiece(const std::shared_ptr<Piece>& piece) {
        if (closed_) return piece->written.set_value(false);
        enter(Phase::writing, limits_.writeTimeout);
        const std::array<asio::const_buffer, 3> buffers{
            asio::buffer(piece->head), asio::buffer(piece->bytes), asio::buffer(piece->tail)};
        asio::async_write(socket_, buffers,
                          [self = shared_from_this(), piece](beast::error_code ec, std::size_t) {
                              self->guard([&] {
                                  if (ec) self->close();
                                  // The producer's own time is not the client's.
                                  self->phase_ = Phase::handling;
                                  self->deadline_ = Clock::time_point::max();
                                  piece->written.set_value(!ec);
                              });
                          });
    }

    // Answers what could not be read (nothing when `status` is 0) and hangs up.
    void refuse(unsigned status) {
        if (status == 0) return close();
        res_.emplace();
        failureResponse(*res_, status);
        send(false);
    }

    void send(bool keepAlive) {
        enter(Phase::writing, limits_.writeTimeout);
        http::async_write(
            socket_, *res_,
            [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                self->guard([&] { self->onSent(ec, keepAlive); });
            });
    }

    void onSent(beast::error_code ec, bool keepAlive) {
        // An idle connection keeps nothing of its last exchange.
        const bool answered = res_ && res_->result_int() < 400;
        res_.reset();
        reader_.shrink();
        if (ec) return close();
        if (!keepAlive) return answered ? close() : linger();
        enter(Phase::idle, limits_.idleTimeout);
        reader_.start();
        advance();
    }

    // Stops sending, then drops what the client still sends until it
    // closes too or kLinger has passed.
    void linger() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        enter(Phase::lingering, kLinger);
        drain();
    }

    void drain() {
        auto& buffer = reader_.buffer();
        buffer.consume(buffer.size());
        socket_.async_read_some(buffer.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->guard([&] { ec ? self->close() : self->drain(); });
                                });
    }

    void enter(Phase phase, Clock::duration limit) {
        phase_ = phase;
        phaseStart_ = Clock::now();
        setDeadline(phaseStart_ + limit);
    }

    void setDeadline(Clock::time_point at) {
        deadline_ = at;
        // The waiting timer is cancelled and waits again for the new time.
        if (at < timer_.expiry()) timer_.expires_at(at);
    }

    void onTimer(beast::error_code ec) {
        if (closed_) return;
        if (ec != asio::error::operation_aborted && Clock::now() >= deadline_) return close();
        if (ec != asio::error::operation_aborted) timer_.expires_at(deadline_);
        timer_.async_wait([self = shared_from_this()](beast::error_code wec) {
            self->guard([&] { self->onTimer(wec); });
        });
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
        timer_.cancel();
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    const Handler& handler_;
    asio::io_context& work_;
    asio::io_context& pages_;
    const ServerLimits& limits_;
    std::atomic<std::size_t>& open_;
    std::string remote_;
    RequestReader reader_;
    std::optional<Response> res_;
    Phase phase_ = Phase::header;
    Clock::time_point phaseStart_;
    Clock::time_point deadline_;
    bool closed_ = false;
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
            report("event loop: ", e.what());
        } catch (...) {
            report("event loop: ", "unknown exception");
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

Server::Server(Handler handler, std::size_t ioThreads, std::size_t workThreads, ServerLimits limits)
    : handler_(std::move(handler)),
      limits_(limits),
      ioThreads_(std::max<std::size_t>(1, ioThreads)),
      workThreads_(std::max<std::size_t>(1, workThreads)),
      loops_(makeLoops(ioThreads_)),
      acceptor_(*loops_.front()),
      work_(static_cast<int>(workThreads_)),
      pages_(static_cast<int>(ioThreads_)) {}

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
    acceptor_.async_accept(loop, [this, &loop](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            try {
                serveConnection(std::move(socket), loop);
            } catch (const std::exception& e) {
                report("connection dropped: ", e.what());
            } catch (...) {
                report("connection dropped: ", "unknown exception");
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

void Server::serveConnection(tcp::socket socket, asio::io_context& loop) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Counted at once: the connection uncounts itself when it ends.
    const bool refused = open_.fetch_add(1, std::memory_order_relaxed) >= limits_.maxConnections;
    std::shared_ptr<Connection> connection;
    try {
        connection = std::make_shared<Connection>(std::move(socket), handler_, work_, pages_,
                                                  limits_, open_);
    } catch (...) {
        open_.fetch_sub(1, std::memory_order_relaxed);
        throw;
    }
    // It starts on its own loop, where all its I/O runs.
    asio::post(loop,
               [connection, refused] { connection->guard([&] { connection->start(refused); }); });
}

void Server::returnFreedMemory() {
    trimTimer_->expires_after(std::chrono::seconds(1));
    trimTimer_->async_wait([this](beast::error_code ec) {
        if (ec) return;
        // Freed heap memory stays in the process for speed (see the
        // allocator settings in main.cpp). Once enough has been freed since
        // the last look, as after a burst of large requests, it goes back
        // to the system, so that one burst does not become the footprint.
        const std::size_t free = ::mallinfo2().fordblks;
        leastFree_ = std::min(leastFree_, free);
        if (free >= leastFree_ + kTrimStepBytes) {
            ::malloc_trim(0);
            leastFree_ = ::mallinfo2().fordblks;
        }
        returnFreedMemory();
    });
}

void Server::stop() {
    for (auto& loop : loops_) loop->stop();
    work_.stop();
    pages_.stop();
}

std::string Server::serve() {
    accept();
    trimTimer_ = std::make_unique<asio::steady_timer>(work_);
    returnFreedMemory();
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    for (auto& loop : loops_) keepRunning.push_back(asio::make_work_guard(*loop));
    keepRunning.push_back(asio::make_work_guard(work_));
    keepRunning.push_back(asio::make_work_guard(pages_));

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workThreads_; ++i) {
        threads.emplace_back([this] {
            // Password hashes yield the processor to page requests; a
            // thread waiting for the disk is not affected either way.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkNice);
            runLoop(work_);
        });
    }
    for (std::size_t i = 0; i < ioThreads_; ++i) {
        threads.emplace_back([this] {
            // Large pages yield the processor to small ones.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkNice);
            runLoop(pages_);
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
