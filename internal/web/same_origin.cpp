#include "internal/web/same_origin.hpp"

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <vector>

#include "internal/web/methods.hpp"
#include "internal/web/respond.hpp"

namespace crm::web {
namespace {

// "host[:port]" of an origin "scheme://host[:port]"; empty for "null" and
// anything else without a scheme.
std::string_view originHost(std::string_view origin) {
    const auto scheme = origin.find("://");
    if (scheme == std::string_view::npos) return {};
    auto host = origin.substr(scheme + 3);
    return host.substr(0, host.find('/'));
}

// Every non-empty value of a header, which a request may repeat: it must not
// pass on the strength of its first value alone.
std::vector<std::string_view> allValues(const Request& r, std::string_view name) {
    std::vector<std::string_view> values;
    for (auto [it, end] = r.message().equal_range(name); it != end; ++it) {
        if (!it->value().empty()) values.push_back(it->value());
    }
    return values;
}

}  // namespace

bool sameOriginAllowed(const Request& r) {
    if (!changesState(r.message().method())) return true;
    const auto sites = allValues(r, "Sec-Fetch-Site");
    if (!sites.empty()) {
        return std::ranges::all_of(
            sites, [](std::string_view site) { return site == "same-origin" || site == "none"; });
    }
    if (const auto& forwarded = r.forwardedOrigin(); !forwarded.empty()) {
        return std::ranges::all_of(allValues(r, "Origin"), [&](std::string_view origin) {
            return boost::beast::iequals(origin, forwarded);
        });
    }
    const auto host = r.header(http::field::host);
    return std::ranges::all_of(allValues(r, "Origin"), [&](std::string_view origin) {
        const auto originHostPort = originHost(origin);
        return !originHostPort.empty() && boost::beast::iequals(originHostPort, host);
    });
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
