#include "internal/web/same_origin.hpp"

#include <boost/beast/core/string.hpp>

#include "internal/web/respond.hpp"

namespace crm::web {
namespace {

bool changesState(http::verb method) {
    return method == http::verb::post || method == http::verb::put || method == http::verb::patch ||
           method == http::verb::delete_;
}

// "host[:port]" of an origin "scheme://host[:port]"; empty for "null" and
// anything else without a scheme.
std::string_view originHost(std::string_view origin) {
    const auto scheme = origin.find("://");
    if (scheme == std::string_view::npos) return {};
    auto host = origin.substr(scheme + 3);
    return host.substr(0, host.find('/'));
}

}  // namespace

bool sameOriginAllowed(const Request& r) {
    if (!changesState(r.message().method())) return true;
    const auto site = r.header("Sec-Fetch-Site");
    if (!site.empty()) return site == "same-origin" || site == "none";
    const auto origin = r.header(http::field::origin);
    if (origin.empty()) return true;
    const auto host = originHost(origin);
    return !host.empty() && boost::beast::iequals(host, r.header(http::field::host));
}

Middleware sameOrigin() {
    return [](Handler next) -> Handler {
        return [next = std::move(next)](ResponseWriter& w, Request& r) {
            if (!sameOriginAllowed(r)) return error(w, 403, "Cross-origin request refused");
            next(w, r);
        };
    };
}

}  // namespace crm::web
