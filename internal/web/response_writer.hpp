#pragma once

#include <boost/beast/http.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace crm::web {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;

// A body beyond this many bytes is not kept whole where it can be sent in
// pieces (a route that runs on the page pool): it goes out in pieces of
// about this size.
inline constexpr std::size_t kLargeBodyBytes = 1 << 20;

// Where the body of a large response goes while it is produced: the header
// once, then the pieces. Each call returns only once its bytes are written,
// so the producer never runs ahead of the client by more than a piece.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Sends the header of `res`, whose body follows in pieces.
    virtual void begin(Response& res) = 0;
    // Sends one piece of the body and leaves `bytes` empty, its storage
    // kept for the next piece.
    virtual void piece(std::string& bytes) = 0;
    // Sends the last piece (which may be empty) and ends the body.
    virtual void end(std::string& bytes) = 0;
};

// Ends a handler early, passing through every middleware: part of the body
// has gone out and the rest cannot follow (the client stopped reading or the
// handler failed), so the connection ends without completing the body.
struct StopWriting {};

// What a handler writes to. Headers go into the response being built; the
// status counts from the first writeHeader or write and later ones are
// ignored. A body up to kLargeBodyBytes is sent once the handler returns;
// a larger one goes to the sink in pieces as it is written, or, with no
// sink, stays whole in memory. With `discardBody` (a HEAD request) the body
// is only counted.
class ResponseWriter {
public:
    struct Options {
        BodySink* sink = nullptr;
        bool discardBody = false;
    };

    explicit ResponseWriter(Response& res) : res_(res) {}
    ResponseWriter(Response& res, Options options) : res_(res), options_(options) {}

    http::fields& header() { return res_.base(); }

    void writeHeader(int status);
    void write(std::string_view bytes);
    // The same, taking over `bytes`' buffer when the body is still empty.
    void writeOwned(std::string&& bytes);

    // Runs `before` once, just before the first piece goes to the sink:
    // what the page was built from (a read transaction) can be let go
    // rather than held while a slow client reads. An empty function clears
    // it.
    void beforePieces(std::function<void()> before) { beforePieces_ = std::move(before); }

    // 0 until a status or a body has been written.
    int status() const { return status_; }
    // The status the client receives: a handler that wrote neither (only
    // headers, or nothing) is answered 200.
    int sentStatus() const { return status_ == 0 ? 200 : status_; }
    std::size_t bytesWritten() const { return bytes_; }
    // Whether the header and part of the body have gone to the sink.
    bool streaming() const { return streaming_; }

private:
    // Adds `bytes` to the body; `owned`, when given, holds them and may be
    // taken over.
    void append(std::string_view bytes, std::string* owned);

    Response& res_;
    Options options_;
    int status_ = 0;
    std::size_t bytes_ = 0;
    bool streaming_ = false;
    std::function<void()> beforePieces_;
};

}  // namespace crm::web
