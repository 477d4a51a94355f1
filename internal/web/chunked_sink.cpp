#include "internal/web/chunked_sink.hpp"

#include <charconv>
#include <sstream>

#include "internal/web/exchange.hpp"

namespace crm::web {
namespace {

std::string chunkSize(std::size_t n) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
    return std::string(digits, end) + "\r\n";
}

}  // namespace

void ChunkedSink::begin(Response& res) {
    begun_ = true;
    stampHeader(res, version_, keepAlive_ && framed());
    res.erase(http::field::content_length);
    if (framed()) res.chunked(true);
    std::ostringstream header;
    header << res.base();
    std::string none;
    out_.writePiece(header.str(), none, {});
}

void ChunkedSink::piece(std::string& bytes) {
    if (bytes.empty()) return;
    const bool chunk = framed();
    out_.writePiece(chunk ? chunkSize(bytes.size()) : std::string(), bytes, chunk ? "\r\n" : "");
}

void ChunkedSink::end(std::string& bytes) {
    if (!framed()) return piece(bytes);
    const bool last = bytes.empty();
    out_.writePiece(last ? std::string() : chunkSize(bytes.size()), bytes,
                    last ? "0\r\n\r\n" : "\r\n0\r\n\r\n");
}

}  // namespace crm::web
