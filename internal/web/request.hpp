#pragma once

#include <boost/beast/http.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/web/runs_on.hpp"
#include "internal/web/url.hpp"

namespace crm::web {

namespace http = boost::beast::http;
using Message = http::request<http::string_body>;

// Largest request body read; a larger one is refused (413) unread.
inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;
// Most fields read from a query string, and from a form body: parsing stops
// past them, and such a request is refused before any handler runs (see
// limitFormFields), so that neither its time nor its memory grows with the
// count of fields.
inline constexpr std::size_t kMaxFields = 1000;

// Whether the request names its host the one way HTTP allows: never two Host
// headers, and one in every HTTP/1.1 request.
bool hostHeaderValid(const Message& msg);

// One request as handlers see it: the message as received, the routing
// path, the peer, path parameters and the lazily parsed form.
class Request {
public:
    // `path` is the routing path.
    Request(Message msg, std::string path, std::string remoteAddr);

    std::string_view method() const { return msg_.method_string(); }
    std::string_view target() const { return msg_.target(); }
    unsigned version() const { return msg_.version(); }
    const std::string& path() const { return path_; }
    const std::string& remoteAddr() const { return remoteAddr_; }
    const Message& message() const { return msg_; }

    // The first value of a header, empty when absent.
    std::string_view header(std::string_view name) const;
    std::string_view header(http::field name) const;

    // The first cookie of that name, if the request carries one.
    std::optional<std::string> cookie(std::string_view name) const;

    // The value of a form field: the URL-encoded body of a POST, PUT or
    // PATCH first, then the query string; empty when absent.
    std::string_view formValue(std::string_view key);

    // A query-string value, empty when absent.
    std::string_view queryValue(std::string_view key) const;

    // Every pair that form reading sees: the URL-encoded body's (empty when
    // it is not read) and the query string's. Both are empty when they hold
    // more than kMaxFields fields, which the next two tell.
    const Params& bodyFields();
    const Params& queryFields() const { return query_; }
    bool tooManyBodyFields();
    bool tooManyQueryFields() const { return tooManyQueryFields_; }

    // The text of a `{name}` path segment, empty when the route has none.
    std::string_view param(std::string_view name) const;
    void setParam(std::string_view name, std::string value);

    // Where the request is being handled, as its route placed it.
    RunsOn runsOn() const { return runsOn_; }
    void setRunsOn(RunsOn where) { runsOn_ = where; }

    void setRequestId(std::string id) { requestId_ = std::move(id); }
    const std::string& requestId() const { return requestId_; }

    // Behind a trusted proxy: the client's address in place of the peer's.
    void setRemoteAddr(std::string addr) { remoteAddr_ = std::move(addr); }

    // Behind a trusted proxy: the origin ("scheme://host[:port]") the
    // client reached, which a same-origin request's Origin must name. Empty
    // otherwise, when the request's own Host is compared with.
    void setForwardedOrigin(std::string origin) { forwardedOrigin_ = std::move(origin); }
    const std::string& forwardedOrigin() const { return forwardedOrigin_; }

private:
    void parseBody();

    Message msg_;
    std::string path_;
    std::string remoteAddr_;
    Params query_;
    bool tooManyQueryFields_ = false;
    std::optional<Params> bodyForm_;
    bool tooManyBodyFields_ = false;
    std::vector<std::pair<std::string, std::string>> params_;
    std::string requestId_;
    std::string forwardedOrigin_;
    RunsOn runsOn_ = RunsOn::loop;
};

}  // namespace crm::web
