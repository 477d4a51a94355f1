#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/web/chunked_sink.hpp"
#include "internal/web/dispatch.hpp"
#include "internal/web/request_reader.hpp"

namespace crm::web {

// One client connection: reads a request, has it handled where its route
// runs, writes the response, and goes round again while the client keeps the
// connection.
//
// Everything but the handler of a request placed off the loop runs on the
// connection's own loop; such a handler runs on its pool and hands its
// response back to the loop, or, on the page pool, sends its body in pieces
// through the loop and waits for each. One timer per connection enforces
// the current deadline: moving a deadline later costs nothing, the timer
// finds out when it fires and waits on.
class Connection final : public std::enable_shared_from_this<Connection>, public PieceWriter {
public:
    Connection(boost::asio::ip::tcp::socket socket, Dispatch& dispatch);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves the connection, or answers 503 when `refused`.
    void start(bool refused);

    // The server is stopping: closes the connection if it waits for a
    // request and none has come; one under way is closed once answered.
    // stopLater() does it on the connection's own loop, from any thread.
    void stopIfIdle();
    void stopLater();

    // Runs one piece of this connection's work. Whatever it throws ends this
    // connection alone: it never reaches the event loop, which serves all
    // the others.
    template <class Work>
    void guard(Work&& work) noexcept {
        try {
            work();
            return;
        } catch (const std::exception& e) {
            reportDropped(e.what());
        } catch (...) {
            reportDropped("unknown exception");
        }
        closeLater();
    }

    // Closes the connection on its own loop: it holds the most reply bytes
    // that its client has not taken, and another answer needs the room.
    void dropSlowReader() { closeLater(); }

    // From the page pool: see PieceWriter.
    void writePiece(std::string head, std::string& bytes, std::string_view tail) override;

private:
    using Clock = std::chrono::steady_clock;
    using Step = RequestReader::Step;
    enum class Phase { header, body, handling, writing, idle, lingering };
    struct Piece;

    void advance();
    void readMore();
    void onRead(boost::system::error_code ec, std::size_t n);
    void onHeader();
    bool chargeBody();
    void releaseBody();
    bool chargeAnswer(std::uint64_t n);
    void releaseAnswer();
    void handle();
    void run(Request& request, ChunkedSink* sink);
    void startPiece(const std::shared_ptr<Piece>& piece);
    void refuse(unsigned status);
    void send(bool keepAlive);
    void onSent(boost::system::error_code ec, bool keepAlive);
    void linger();
    void drain();
    void enter(Phase phase, Clock::duration limit);
    void setDeadline(Clock::time_point at);
    void onTimer(boost::system::error_code ec);
    void close();
    void closeLater() noexcept;
    static void reportDropped(std::string_view what) noexcept;

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    Dispatch& dispatch_;
    const ServerLimits& limits_;
    std::string remote_;
    RequestReader reader_;
    std::optional<Response> res_;
    Phase phase_ = Phase::header;
    Clock::time_point phaseStart_;
    Clock::time_point deadline_;
    std::uint64_t bodyCharged_ = 0;   // body bytes taken from the shared budget
    bool anonymous_ = false;          // the request has no session cookie
    bool countedAnonymous_ = false;   // counted in Dispatch::anonymousRequests
    std::uint64_t replyCharged_ = 0;  // bytes of res_ taken from the reply budget
    bool respondingEarly_ = false;    // a read may still be pending while refusing
    bool closed_ = false;
};

}  // namespace crm::web
