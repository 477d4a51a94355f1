/*
 * Feeds a string to a RequestReader piece by piece and gathers the answers in another string. The
 * loop acts on the reader's next step: more input wanted, a header finished, a request finished or
 * a failure. A finished request passes through toRequest and respond, and the same reader then
 * goes on until an answer ends the connection, reading fails or the input runs out.
 */
#include "internal/web/serve_bytes.hpp"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <sstream>

#include "internal/web/exchange.hpp"
#include "internal/web/request_reader.hpp"

namespace crm::web {
namespace {

void append(std::string& out, const Response& res) {
    std::ostringstream bytes;
    bytes << res;
    out += bytes.str();
}

}  // namespace

std::string serveBytes(const Handler& handler, std::string_view input, std::size_t pieceBytes) {
    // With 0 the loop would never end: each round would take nothing from `input` and ask again.
    pieceBytes = std::max<std::size_t>(1, pieceBytes);
    std::string out;
    RequestReader reader;
    reader.start();
    for (;;) {
        switch (reader.parse()) {
            case RequestReader::Step::needMore: {
                if (input.empty()) {
                    // A request cut short by the end of the input gets no answer, as parse() is
                    // not called again.
                    reader.endOfInput();
                    return out;
                }
                // With 10 bytes left and pieces of 4, the rounds take 4, 4 and 2.
                const auto n = std::min(pieceBytes, input.size());
                auto& buffer = reader.buffer();
                buffer.commit(boost::asio::buffer_copy(buffer.prepare(n),
                                                       boost::asio::buffer(input.data(), n)));
                input.remove_prefix(n);
                break;
            }
            case RequestReader::Step::header:
                if (reader.expectsContinue()) out += "HTTP/1.1 100 Continue\r\n\r\n";
                break;
            case RequestReader::Step::done: {
                Response res;
                auto request = toRequest(reader.take(), "192.0.2.1:1234");
                if (!request) {
                    failureResponse(res, 400);
                    append(out, res);
                    return out;
                }
                const bool keepAlive = respond(handler, *request, res);
                append(out, res);
                if (!keepAlive) return out;
                // Bytes already taken from `input` can only be in this reader's buffer, so the
                // next request must be read with the same reader.
                reader.shrink();
                reader.start();
                break;
            }
            case RequestReader::Step::failed:
                // Status 0 means there is nothing to answer; the result then ends with the
                // previous answer.
                if (reader.status() != 0) {
                    Response res;
                    failureResponse(res, reader.status());
                    append(out, res);
                }
                return out;
        }
    }
}

}  // namespace crm::web
