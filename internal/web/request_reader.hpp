#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "internal/web/request.hpp"

namespace crm::web {

// Largest request header (request line, fields and a chunked body's
// trailer) that is read.
inline constexpr std::uint32_t kMaxHeaderBytes = 1 << 20;

// Turns the bytes of one connection into requests, with no I/O of its own:
// the caller reads into buffer() and calls parse() until a step other than
// needMore comes back. A body up to kMaxBodyBytes is kept; a larger one
// fails the request with 413, whether its length is declared or found while
// reading, so that no handler ever runs without the body it was sent.
//
// Every way a request can be malformed ends in failed() with the status to
// answer, including the fields that Beast's parser cannot store and throws
// on rather than reporting (a name or value of 64 KiB or more).
class RequestReader {
public:
    enum class Step {
        needMore,  // read more into buffer(), then parse() again
        header,    // the header is in; parse() again for the body
        done,      // the request is complete: take() it
        failed,    // answer status() (none when 0) and close the connection
    };

    RequestReader() = default;
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Where the connection's bytes go; what follows a request stays for the
    // next one.
    boost::beast::flat_buffer& buffer() { return buffer_; }

    // Begins the next request.
    void start();

    // Parses what the buffer holds.
    Step parse();

    // The peer sent all it will: failed, with no status to answer.
    Step endOfInput();

    // True while no byte of the current request has arrived.
    bool idle() const;

    // After header: the client waits for "100 Continue" before sending
    // the body.
    bool expectsContinue() const;

    // After header: body bytes taken so far.
    std::uint64_t bodyBytes() const { return bodyBytes_; }

    // After failed: the status to answer, 0 to close without one.
    unsigned status() const { return status_; }

    // After done: the request.
    Message take();

    // Gives back a buffer grown by a large request; called between requests.
    void shrink();

    // Lets go of the request being read, with what it holds of its body; the
    // buffer stays for reading past the rest.
    void drop() { parser_.reset(); }

private:
    Step fail(unsigned status);
    Step afterHeader();
    Step parseBuffered();

    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool headerDone_ = false;
    std::uint64_t bodyBytes_ = 0;
    unsigned status_ = 0;
};

// The plain-text answer text of a status that the reader fails with.
std::string_view failureText(unsigned status);

}  // namespace crm::web
