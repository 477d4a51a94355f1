#pragma once

#include <string>
#include <string_view>

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::web {

// The way from a pool thread to a connection's socket: each call returns
// once head, bytes and tail have been written, leaving `bytes` empty with
// its storage kept, and throws StopWriting when they cannot be (the
// connection has ended or the client missed the write deadline).
class PieceWriter {
public:
    virtual void writePiece(std::string head, std::string& bytes, std::string_view tail) = 0;

protected:
    ~PieceWriter() = default;
};

// A page sent as it is built: chunked for HTTP/1.1; an HTTP/1.0 body, which
// knows no chunks, ends with the connection.
class ChunkedSink : public BodySink {
public:
    ChunkedSink(PieceWriter& out, const Request& request)
        : out_(out), version_(request.version()), keepAlive_(request.message().keep_alive()) {}

    void begin(Response& res) override;
    void piece(std::string& bytes) override;
    void end(std::string& bytes) override;

    // Whether the header went out, and with it part of the body.
    bool begun() const { return begun_; }
    // Whether the body's end can be told by its framing, so that the
    // connection may carry another request.
    bool framed() const { return version_ >= 11; }

private:
    PieceWriter& out_;
    unsigned version_;
    bool keepAlive_;
    bool begun_ = false;
};

}  // namespace crm::web
