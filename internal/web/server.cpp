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
#include <ctime>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "internal/web/url.hpp"

namespace crm::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr std::uint32_t kMaxHeaderBytes = 1 << 20;
// The scheduling priority of threads that run state-changing requests.
constexpr int kWorkNice = 5;
// Read buffers grown past this by a large request are given back.
constexpr std::size_t kIdleBufferBytes = 8 * 1024;

// "Mon, 02 Jan 2006 15:04:05 GMT", formatted once a second per thread.
std::string_view httpDate() {
    thread_local std::time_t cachedAt = 0;
    thread_local char text[40] = {};
    const std::time_t now = std::time(nullptr);
    if (now != cachedAt) {
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        cachedAt = now;
    }
    return text;
}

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

bool isParseError(beast::error_code ec) {
    static const auto& httpErrors = http::make_error_code(http::error::bad_method).category();
    return ec.category() == httpErrors && ec != http::error::end_of_stream &&
           ec != http::error::partial_message;
}

// One client connection: reads a request, runs the handler, writes the
// response, and goes round again while the client keeps the connection.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Handler& handler, asio::io_context& work)
        : socket_(std::move(socket)), handler_(handler), work_(work) {}

    void start() {
        beast::error_code ec;
        const auto peer = socket_.remote_endpoint(ec);
        if (ec) return;
        remote_ = peerText(peer);
        readHeader();
    }

private:
    using Discarder = http::request_parser<http::buffer_body>;

    void readHeader() {
        parser_.emplace();
        parser_->header_limit(kMaxHeaderBytes);
        // A declared length over the limit is judged once the header is in,
        // so that such a request can still be answered.
        // (Not boost::none: Beast 1.74 compares lengths against the
        // optional itself, and every length is greater than none.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return fail(ec);
        const auto length = parser_->content_length();
        const bool tooLarge = length && *length > kMaxBodyBytes;
        // A chunked body has no declared length and is cut off at the limit.
        if (!tooLarge) parser_->body_limit(kMaxBodyBytes);
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue") &&
            !parser_->is_done()) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            return asio::async_write(
                socket_, asio::buffer(kContinue.data(), kContinue.size()),
                [self = shared_from_this(), tooLarge](beast::error_code wec, std::size_t) {
                    if (wec) return self->close();
                    tooLarge ? self->discardBody() : self->readBody();
                });
        }
        tooLarge ? discardBody() : readBody();
    }

    void readBody() {
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->fail(ec);
                             self->handle(self->parser_->release(), true);
                         });
    }

    // A body over the form limit is read and dropped in small pieces: the
    // request is still handled, with nothing taken from its body.
    void discardBody() {
        discarder_.emplace(std::move(*parser_));
        parser_.reset();
        discarder_->body_limit(std::numeric_limits<std::uint64_t>::max());
        discardMore();
    }

    void discardMore() {
        if (discarder_->is_done()) {
            Message msg(std::move(discarder_->release().base()));
            discarder_.reset();
            return handle(std::move(msg), false);
        }
        if (!scratch_) scratch_ = std::make_unique<char[]>(kScratchBytes);
        discarder_->get().body().data = scratch_.get();
        discarder_->get().body().size = kScratchBytes;
        http::async_read_some(socket_, buffer_, *discarder_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  if (ec == http::error::need_buffer) ec = {};
                                  if (ec) return self->fail(ec);
                                  self->discardMore();
                              });
    }

    void handle(Message msg, bool bodyRead) {
        if (!hostHeaderValid(msg)) {
            return replyAndClose(http::status::bad_request,
                                 "400 Bad Request: missing or repeated Host header");
        }
        const auto rawPath = splitTarget(msg.target()).first;
        auto path = routingPath(rawPath);
        if (!path || rawPath.empty() || (rawPath.front() != '/' && rawPath != "*")) {
            return replyAndClose(http::status::bad_request, "400 Bad Request");
        }
        const auto method = msg.method();
        Request request(std::move(msg), std::move(*path), remote_, bodyRead);
        if (method == http::verb::get || method == http::verb::head) return respond(request);
        asio::post(work_, [self = shared_from_this(), request = std::move(request)]() mutable {
            self->respond(request);
        });
    }

    // Runs the handler and sends its response. Nothing else touches this
    // connection meanwhile, so it may run on any thread.
    void respond(Request& request) {
        const bool keepAlive = request.message().keep_alive();
        res_.emplace();
        ResponseWriter w(*res_);
        try {
            handler_(w, request);
        } catch (...) {
            // The middleware recovers from handler failures; this only keeps
            // a failure in the middleware itself from ending the process.
            w.writeHeader(500);
        }
        if (w.status() == 0) res_->result(http::status::ok);
        res_->version(request.version());
        res_->keep_alive(keepAlive);
        res_->set(http::field::date, httpDate());
        res_->prepare_payload();
        if (request.message().method() == http::verb::head) {
            // A HEAD answer announces the body's length but carries none.
            const auto length = res_->body().size();
            res_->body().clear();
            res_->content_length(length);
        }
        send(keepAlive);
    }

    void send(bool keepAlive) {
        http::async_write(
            socket_, *res_,
            [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                // An idle connection keeps nothing of its last exchange.
                self->res_.reset();
                if (self->buffer_.capacity() > kIdleBufferBytes) self->buffer_.shrink_to_fit();
                if (ec || !keepAlive) return self->close();
                self->readHeader();
            });
    }

    // Answers what could not be parsed, then hangs up.
    void replyAndClose(http::status status, std::string_view text) {
        res_.emplace();
        res_->result(status);
        res_->version(11);
        res_->set(http::field::content_type, "text/plain; charset=utf-8");
        res_->set(http::field::connection, "close");
        res_->body() = text;
        res_->prepare_payload();
        send(false);
    }

    void fail(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            return replyAndClose(http::status::request_header_fields_too_large,
                                 "431 Request Header Fields Too Large");
        }
        if (ec == http::error::body_limit) {
            return replyAndClose(http::status::payload_too_large, "413 Request Entity Too Large");
        }
        if (isParseError(ec)) return replyAndClose(http::status::bad_request, "400 Bad Request");
        close();
    }

    void close() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    const Handler& handler_;
    asio::io_context& work_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<Discarder> discarder_;
    // Only a connection that drops an oversized body needs this; idle
    // connections stay small.
    static constexpr std::size_t kScratchBytes = 16 * 1024;
    std::unique_ptr<char[]> scratch_;
    std::optional<Response> res_;
};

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
            std::make_shared<Connection>(std::move(socket), handler_, work_)->start();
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
            work_.run();
        });
    }
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        threads.emplace_back([this, i] { loops_[i]->run(); });
    }
    loops_.front()->run();
    stop();
    for (auto& t : threads) t.join();
    return failure_.empty() ? "server stopped" : failure_;
}

}  // namespace crm::web
