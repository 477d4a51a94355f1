#pragma once

#include <optional>
#include <string>

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"
#include "internal/web/router.hpp"

namespace crm::web {

// One request in, one response out: the part of serving that needs no
// socket, shared by the server's connections and the fuzz targets.

// The request for a parsed message; nullopt when its target is not a path or
// its Host header is missing (HTTP/1.1) or repeated, to be answered 400.
std::optional<Request> toRequest(Message msg, std::string remoteAddr);

// Runs `handler` for `request` and completes `res` for sending (status,
// version, Date, length; a HEAD answer announces its length but carries no
// body). Returns whether the connection stays open after it.
//
// A body past kLargeBodyBytes goes to `sink` in pieces, header first, when
// there is one; `res` is then sent already and false means the body was cut
// off. Nothing is thrown: whatever fails becomes a 500 that closes the
// connection.
bool respond(const Handler& handler, Request& request, Response& res, BodySink* sink = nullptr);

// Sets what every answer carries: the version, keep-alive and the Date.
void stampHeader(Response& res, unsigned version, bool keepAlive);

// The plain-text answer to a request that is not served, such as a 400 for
// bytes that do not parse; the connection closes after it.
void failureResponse(Response& res, unsigned status);

}  // namespace crm::web
