#pragma once

#include <boost/beast/http.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/web/url.hpp"

namespace crm::web {

namespace http = boost::beast::http;
using Message = http::request<http::string_body>;

// Largest body that form reading looks at; a larger one contributes nothing.
inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

// Whether the request names its host the one way HTTP allows: never two Host
// headers, and one in every HTTP/1.1 request.
bool hostHeaderValid(const Message& msg);

// One request as handlers see it: the message as received, the routing
// path, the peer, path parameters and the lazily parsed form.
class Request {
public:
    // `path` is the routing path; `bodyRead` is false when the body was
    // over the limit and has been discarded unread.
    Request(Message msg, std::string path, std::string remoteAddr, bool bodyRead);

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
    // it is not read) and the query string's.
    const Params& bodyFields();
    const Params& queryFields() const { return query_; }

    // The text of a `{name}` path segment, empty when the route has none.
    std::string_view param(std::string_view name) const;
    void setParam(std::string_view name, std::string value);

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
    bool bodyRead_;
    Params query_;
    std::optional<Params> bodyForm_;
    std::vector<std::pair<std::string, std::string>> params_;
    std::string requestId_;
    std::string forwardedOrigin_;
};

}  // namespace crm::web
