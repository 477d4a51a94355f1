#include "internal/web/router.hpp"

#include <stdexcept>

#include "internal/web/respond.hpp"

namespace crm::web {
namespace {

// Splits "/a/b" into {"a", "b"}; "/" gives one empty segment, so that it
// only matches the bare "/".
std::vector<std::string_view> segmentsOf(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.empty() || path.front() != '/') return out;
    std::size_t start = 1;
    while (true) {
        const auto slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

bool isParam(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// The nine methods the router knows; any other is refused outright.
bool isKnownMethod(std::string_view m) {
    for (std::string_view known :
         {"CONNECT", "DELETE", "GET", "HEAD", "OPTIONS", "PATCH", "POST", "PUT", "TRACE"}) {
        if (m == known) return true;
    }
    return false;
}

void methodNotAllowed(ResponseWriter& w, const std::vector<http::verb>& allowed) {
    for (auto m : allowed) w.header().insert(http::field::allow, http::to_string(m));
    w.writeHeader(405);
}

}  // namespace

void Router::use(Middleware m) {
    if (!routes_.empty() || !mounts_.empty()) {
        throw std::logic_error("middleware must be installed before the first route");
    }
    middleware_.push_back(std::move(m));
}

void Router::handle(http::verb method, std::string pattern, Handler h, Placement where) {
    std::vector<std::string> segments;
    for (auto s : segmentsOf(pattern)) segments.emplace_back(s);
    routes_.push_back(Route{method, std::move(segments), std::move(h), where});
}

void Router::mount(std::string prefix, std::shared_ptr<Router> group) {
    mounts_.push_back(Mount{std::move(prefix), std::move(group)});
}

Handler Router::handler() const {
    Handler h = [this](ResponseWriter& w, Request& r) {
        if (!isKnownMethod(r.method())) {
            methodNotAllowed(w, {});
            return;
        }
        route(w, r);
    };
    for (auto it = middleware_.rbegin(); it != middleware_.rend(); ++it) h = (*it)(std::move(h));
    return h;
}

void Router::route(ResponseWriter& w, Request& r) const { routeOn(r.path(), w, r); }

RunsOn Router::place(const Request& r) const {
    const auto found = isKnownMethod(r.method()) ? match(r.path(), r, nullptr) : Match{};
    if (found.route) return found.route->where(r);
    // Answered with a short error; a body's form is still read for its
    // checks, which is not loop work.
    const auto method = r.message().method();
    return method == http::verb::get || method == http::verb::head ? RunsOn::io : RunsOn::writes;
}

Router::Match Router::match(std::string_view path, const Request& r,
                            std::vector<http::verb>* allowed) const {
    for (const auto& m : mounts_) {
        if (path == m.prefix) return m.group->match("/", r, allowed);
        if (path.size() > m.prefix.size() && path.starts_with(m.prefix) &&
            path[m.prefix.size()] == '/') {
            return m.group->match(path.substr(m.prefix.size()), r, allowed);
        }
    }

    const auto segments = segmentsOf(path);
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        bool match = true;
        for (std::size_t i = 0; i < segments.size() && match; ++i) {
            match = isParam(route.segments[i]) ? !segments[i].empty()
                                               : route.segments[i] == segments[i];
        }
        if (!match) continue;
        if (route.method != r.message().method()) {
            if (allowed != nullptr) allowed->push_back(route.method);
            continue;
        }
        return {&route, path};
    }
    return {};
}

void Router::routeOn(std::string_view path, ResponseWriter& w, Request& r) const {
    std::vector<http::verb> allowed;
    const auto found = match(path, r, &allowed);
    if (found.route == nullptr) {
        if (!allowed.empty()) return methodNotAllowed(w, allowed);
        return error(w, 404, "404 page not found");
    }
    const auto& pattern = found.route->segments;
    const auto segments = segmentsOf(found.path);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (isParam(pattern[i])) {
            r.setParam(std::string_view(pattern[i]).substr(1, pattern[i].size() - 2),
                       std::string(segments[i]));
        }
    }
    found.route->handler(w, r);
}

}  // namespace crm::web
