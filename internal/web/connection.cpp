#include "internal/web/connection.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <future>

#include "internal/web/exchange.hpp"
#include "internal/web/thread_pools.hpp"

namespace crm::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// Most bytes asked of the socket by one read.
constexpr std::size_t kReadBytes = 64 * 1024;

// How long a connection that was refused or answered with an error goes on
// reading (and dropping) what the client still sends, so that closing with
// unread bytes does not reset the connection before the answer arrives.
constexpr auto kLinger = std::chrono::seconds(2);

// What an answer's status line and fields are counted as, against the
// reply budget.
constexpr std::uint64_t kAnswerHeadBytes = 512;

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

}  // namespace

// Bytes on their way to the socket: a framing head, the bytes, a tail.
struct Connection::Piece {
    std::string head;
    std::string bytes;
    std::string_view tail;
    std::promise<bool> written;
};

Connection::Connection(tcp::socket socket, Dispatch& dispatch)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      dispatch_(dispatch),
      limits_(dispatch.limits) {}

Connection::~Connection() {
    releaseBody();
    releaseAnswer();
    dispatch_.live.remove(this);
    dispatch_.open.fetch_sub(1, std::memory_order_relaxed);
    if (dispatch_.stopping && dispatch_.ended) dispatch_.ended();
}

void Connection::reportDropped(std::string_view what) noexcept {
    reportFailure("connection dropped: ", what);
}

void Connection::closeLater() noexcept {
    try {
        asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
    } catch (...) {
        // Nothing more can be done for it; its timer still ends it.
    }
}

void Connection::start(bool refused) {
    beast::error_code gone;
    const auto peer = socket_.remote_endpoint(gone);
    if (gone) return close();
    remote_ = peerText(peer);
    dispatch_.live.add(shared_from_this());
    phaseStart_ = Clock::now();
    deadline_ = phaseStart_ + limits_.headerTimeout;
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        self->guard([&] { self->onTimer(ec); });
    });
    if (refused) return refuse(503);
    reader_.start();
    advance();
    // Accepted as the stop began, after the idle ones were closed.
    if (dispatch_.stopping) stopIfIdle();
}

void Connection::stopLater() {
    asio::post(socket_.get_executor(),
               [self = shared_from_this()] { self->guard([&] { self->stopIfIdle(); }); });
}

// A read is pending in either phase, and it may already have taken bytes
// from the socket whose completion is still queued behind this, or bytes
// may wait in the socket for it: a request sent before the stop either way.
// So the connection is not closed here: the read is cancelled only when
// the socket holds nothing, and it then completes with the bytes it took,
// and the request is served, or with operation_aborted when nothing had
// come, which closes the connection (onRead).
void Connection::stopIfIdle() {
    if (phase_ != Phase::idle && (phase_ != Phase::header || !reader_.idle())) return;
    beast::error_code ec;
    if (socket_.available(ec) > 0 && !ec) return;
    socket_.cancel(ec);
}

// Parses what has arrived and takes the next step of the request.
void Connection::advance() {
    const Step step = reader_.parse();
    // The bytes parsed are held from here until the answer has gone.
    if (!chargeBody()) return refuse(503);
    switch (step) {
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

bool Connection::chargeBody() {
    const std::uint64_t taken = reader_.bodyBytes();
    if (taken <= bodyCharged_) return true;
    const std::uint64_t more = taken - bodyCharged_;
    if (!dispatch_.bodies.take(more)) return false;
    // Past its first bytes, a body without a session also counts against
    // the strangers' share.
    const auto freeBytes = kAnonymousFreeBodyBytes;
    const std::uint64_t anonymousMore =
        !anonymous_ || taken <= freeBytes ? 0 : taken - std::max(bodyCharged_, freeBytes);
    if (anonymousMore > 0 && !dispatch_.anonymousBodies.take(anonymousMore)) {
        dispatch_.bodies.give(more);
        return false;
    }
    bodyCharged_ = taken;
    return true;
}

void Connection::releaseBody() {
    dispatch_.bodies.give(bodyCharged_);
    if (anonymous_ && bodyCharged_ > kAnonymousFreeBodyBytes) {
        dispatch_.anonymousBodies.give(bodyCharged_ - kAnonymousFreeBodyBytes);
    }
    bodyCharged_ = 0;
    if (countedAnonymous_) {
        dispatch_.anonymousRequests.fetch_sub(1, std::memory_order_relaxed);
        countedAnonymous_ = false;
    }
}

bool Connection::chargeAnswer(std::uint64_t n) {
    if (!dispatch_.replies.take(shared_from_this(), n)) return false;
    replyCharged_ += n;
    return true;
}

void Connection::releaseAnswer() {
    dispatch_.replies.give(this, replyCharged_);
    replyCharged_ = 0;
}

void Connection::readMore() {
    if (phase_ == Phase::idle && !reader_.idle()) {
        // Part of the next request is in: its header's time starts.
        enter(Phase::header, limits_.headerTimeout);
    } else if (phase_ == Phase::body) {
        // The body's time grows with what has arrived: a client that keeps
        // up the least rate is not cut off before the body's own deadline.
        const auto allowed =
            std::chrono::milliseconds(reader_.bodyBytes() * 1000 / limits_.minBodyRate);
        setDeadline(
            std::min(phaseStart_ + limits_.bodyGrace + allowed, phaseStart_ + limits_.bodyTimeout));
    }
    auto& buffer = reader_.buffer();
    socket_.async_read_some(buffer.prepare(beast::read_size(buffer, kReadBytes)),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->guard([&] { self->onRead(ec, n); });
                            });
}

void Connection::onRead(beast::error_code ec, std::size_t n) {
    reader_.buffer().commit(n);
    // The request is being answered already; this read was cancelled. Or
    // the connection was closed (its deadline) while these bytes waited to
    // be read: a request read now would be served, its writes made, with
    // no one to answer.
    if (respondingEarly_ || closed_) return;
    if (ec == asio::error::eof) return refuse(0);
    if (ec) return close();
    advance();
}

void Connection::onHeader() {
    phase_ = Phase::body;
    phaseStart_ = Clock::now();
    anonymous_ = !looksSignedIn(reader_.header());
    if (anonymous_) {
        const auto before = dispatch_.anonymousRequests.fetch_add(1, std::memory_order_relaxed);
        countedAnonymous_ = true;
        if (before >= anonymousRequestShare(limits_.maxConnections)) return refuse(503);
    }
    if (!reader_.expectsContinue()) return advance();
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    setDeadline(Clock::now() + limits_.writeTimeout);
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          self->guard([&] { ec ? self->close() : self->advance(); });
                      });
}

void Connection::handle() {
    auto request = toRequest(reader_.take(), remote_);
    if (!request) return refuse(400);
    // The handler's own time is not the client's.
    phase_ = Phase::handling;
    deadline_ = Clock::time_point::max();
    const RunsOn where = dispatch_.routes.place(*request);
    request->setRunsOn(where);
    auto* pool = dispatch_.pool(where);
    if (pool == nullptr) {
        res_.emplace();
        return send(respond(dispatch_.handler, *request, *res_));
    }
    asio::post(*pool, [self = shared_from_this(), where, request = std::move(*request)]() mutable {
        self->guard([&] {
            if (where != RunsOn::pool) return self->run(request, nullptr);
            ChunkedSink pieces(*self, request);
            self->run(request, &pieces);
        });
    });
}

// On a pool: handles the request and hands the answer back to the loop.
void Connection::run(Request& request, ChunkedSink* sink) {
    res_.emplace();
    bool keepAlive = respond(dispatch_.handler, request, *res_, sink);
    const bool sent = sink != nullptr && sink->begun();
    if (sent) keepAlive = keepAlive && sink->framed();
    asio::post(socket_.get_executor(), [self = shared_from_this(), keepAlive, sent] {
        self->guard([&] {
            // A body sent in pieces has been written already.
            sent ? self->onSent({}, keepAlive) : self->send(keepAlive);
        });
    });
}

void Connection::writePiece(std::string head, std::string& bytes, std::string_view tail) {
    // Held from here until written; past the reply budget this page stops
    // rather than another client's.
    const std::uint64_t held = head.size() + bytes.size() + tail.size();
    if (!dispatch_.replies.take(shared_from_this(), held)) throw StopWriting{};
    struct GiveBack {
        ReplyBudget& replies;
        const Connection* holder;
        std::uint64_t n;
        ~GiveBack() { replies.give(holder, n); }
    } giveBack{dispatch_.replies, this, held};
    auto pending = std::make_shared<Piece>();
    pending->head = std::move(head);
    pending->bytes = std::move(bytes);
    pending->tail = tail;
    auto written = pending->written.get_future();
    asio::post(socket_.get_executor(), [self = shared_from_this(), pending] {
        self->guard([&] { self->startPiece(pending); });
    });
    // The write deadline ends every write; a loop that has stopped never
    // runs it, and the piece, owned by both, outlives the wait.
    bool ok = false;
    try {
        ok = written.wait_for(limits_.writeTimeout + kLinger) == std::future_status::ready &&
             written.get();
    } catch (const std::future_error&) {
    }
    if (!ok) throw StopWriting{};
    // The loop is done with the piece.
    bytes = std::move(pending->bytes);
    bytes.clear();
}

void Connection::startPiece(const std::shared_ptr<Piece>& piece) {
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
void Connection::refuse(unsigned status) {
    // Nothing of the request is kept for the answer: its body goes back to
    // the shared budget at once, for the connections still being read.
    reader_.drop();
    releaseBody();
    if (status == 0) return close();
    res_.emplace();
    failureResponse(*res_, status);
    send(false);
}

void Connection::send(bool keepAlive) {
    if (dispatch_.stopping) {
        // The client learns that this connection takes no next request.
        keepAlive = false;
        res_->keep_alive(false);
    }
    // The answer's bytes are held until the client has taken them; when
    // they cannot be, a short refusal goes instead.
    if (!chargeAnswer(res_->body().size() + kAnswerHeadBytes)) {
        res_.emplace();
        failureResponse(*res_, 503);
        res_->set(http::field::retry_after, "1");
        keepAlive = false;
    }
    enter(Phase::writing, limits_.writeTimeout);
    http::async_write(socket_, *res_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          self->guard([&] { self->onSent(ec, keepAlive); });
                      });
}

void Connection::onSent(beast::error_code ec, bool keepAlive) {
    // An idle connection keeps nothing of its last exchange.
    const bool answered = res_ && res_->result_int() < 400;
    res_.reset();
    reader_.shrink();
    releaseBody();
    releaseAnswer();
    if (ec) return close();
    if (dispatch_.stopping) keepAlive = false;
    if (!keepAlive) return answered ? close() : linger();
    enter(Phase::idle, limits_.idleTimeout);
    reader_.start();
    advance();
}

// Stops sending, then drops what the client still sends until it closes too
// or kLinger has passed.
void Connection::linger() {
    // Nothing more of the request is needed: let go of its body.
    reader_.drop();
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    enter(Phase::lingering, kLinger);
    respondingEarly_ = false;
    drain();
}

void Connection::drain() {
    auto& buffer = reader_.buffer();
    buffer.consume(buffer.size());
    // What is dropped goes into one scratch area per loop thread, in large
    // reads: a crowd of refused huge requests costs the loop few wake-ups.
    thread_local std::array<char, kReadBytes> dropped;
    socket_.async_read_some(asio::buffer(dropped),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->guard([&] { ec ? self->close() : self->drain(); });
                            });
}

void Connection::enter(Phase phase, Clock::duration limit) {
    phase_ = phase;
    phaseStart_ = Clock::now();
    setDeadline(phaseStart_ + limit);
}

void Connection::setDeadline(Clock::time_point at) {
    deadline_ = at;
    // The waiting timer is cancelled and waits again for the new time.
    if (at < timer_.expiry()) timer_.expires_at(at);
}

void Connection::onTimer(beast::error_code ec) {
    if (closed_) return;
    const bool fired = ec != asio::error::operation_aborted;
    if (fired && Clock::now() >= deadline_) {
        if (phase_ != Phase::body || Clock::now() < phaseStart_ + limits_.bodyTimeout) {
            return close();
        }
        // A body past its own deadline is answered before the connection
        // closes: the read under way is cancelled first.
        respondingEarly_ = true;
        beast::error_code ignored;
        socket_.cancel(ignored);
        refuse(408);
    } else if (fired) {
        timer_.expires_at(deadline_);
    }
    timer_.async_wait([self = shared_from_this()](beast::error_code wec) {
        self->guard([&] { self->onTimer(wec); });
    });
}

void Connection::close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    socket_.close(ignored);
    timer_.cancel();
}

}  // namespace crm::web
