#include "internal/web/exchange.hpp"

#include <ctime>

#include "internal/web/request_reader.hpp"
#include "internal/web/url.hpp"

namespace crm::web {
namespace {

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

}  // namespace

std::optional<Request> toRequest(Message msg, std::string remoteAddr) {
    if (!hostHeaderValid(msg)) return std::nullopt;
    const auto rawPath = splitTarget(msg.target()).first;
    auto path = routingPath(rawPath);
    if (!path || rawPath.empty() || (rawPath.front() != '/' && rawPath != "*")) {
        return std::nullopt;
    }
    return Request(std::move(msg), std::move(*path), std::move(remoteAddr));
}

void stampHeader(Response& res, unsigned version, bool keepAlive) {
    res.version(version);
    res.keep_alive(keepAlive);
    res.set(http::field::date, httpDate());
}

bool respond(const Handler& handler, Request& request, Response& res, BodySink* sink) {
    try {
        const bool keepAlive = request.message().keep_alive();
        const bool head = request.message().method() == http::verb::head;
        ResponseWriter w(res, {.sink = sink, .discardBody = head});
        try {
            handler(w, request);
        } catch (const StopWriting&) {
            throw;
        } catch (...) {
            // The middleware recovers from handler failures; this only keeps
            // a failure in the middleware itself from going further.
            if (w.streaming()) throw StopWriting{};
            w.writeHeader(500);
        }
        if (w.status() == 0) res.result(http::status::ok);
        if (w.streaming()) {
            sink->end(res.body());
            return keepAlive;
        }
        stampHeader(res, request.version(), keepAlive);
        res.prepare_payload();
        if (head) {
            // A HEAD answer announces the body's length but carries none.
            res.body().clear();
            res.content_length(w.bytesWritten());
        }
        return keepAlive;
    } catch (const StopWriting&) {
        return false;
    } catch (...) {
        // Such as a body on a status that may not have one.
        res = Response();
        failureResponse(res, 500);
        return false;
    }
}

void failureResponse(Response& res, unsigned status) {
    res.result(status);
    res.version(11);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::connection, "close");
    res.body() = failureText(status);
    res.prepare_payload();
}

}  // namespace crm::web
