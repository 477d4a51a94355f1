#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/web/placement.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::web {

using Handler = std::function<void(ResponseWriter&, Request&)>;
using Middleware = std::function<Handler(Handler next)>;

// Method-and-path routing with one-segment `{name}` parameters and groups
// mounted at prefixes. Matching is exact and case-sensitive; the router never
// redirects. Every route says where it runs (see RunsOn). It is filled
// before serving and only read afterwards.
class Router {
public:
    // Wraps every request that reaches this router. Middleware comes before
    // the first route.
    void use(Middleware m);

    void handle(http::verb method, std::string pattern, Handler h, Placement where);
    void get(std::string pattern, Handler h, Placement where) {
        handle(http::verb::get, std::move(pattern), std::move(h), where);
    }
    void post(std::string pattern, Handler h, Placement where) {
        handle(http::verb::post, std::move(pattern), std::move(h), where);
    }
    void put(std::string pattern, Handler h, Placement where) {
        handle(http::verb::put, std::move(pattern), std::move(h), where);
    }
    void del(std::string pattern, Handler h, Placement where) {
        handle(http::verb::delete_, std::move(pattern), std::move(h), where);
    }

    // Sends "prefix", "prefix/" and everything below it to `group`, which
    // routes on the rest of the path ("/" when nothing is left).
    void mount(std::string prefix, std::shared_ptr<Router> group);

    // The router with its middleware, as the server's one handler.
    Handler handler() const;

    // Where the request's route runs: its placement; when no route matches,
    // the I/O loop for a GET or HEAD and the write pool for the others.
    RunsOn place(const Request& r) const;

private:
    struct Route {
        http::verb method;
        std::vector<std::string> segments;  // "{name}" marks a parameter
        Handler handler;
        Placement where;
    };
    struct Mount {
        std::string prefix;
        std::shared_ptr<Router> group;
    };

    void route(ResponseWriter& w, Request& r) const;
    void routeOn(std::string_view path, ResponseWriter& w, Request& r) const;
    // The route for `path` and the request's method (null when none) and
    // the part of the path it matched, below its mounts.
    struct Match {
        const Route* route = nullptr;
        std::string_view path;
    };
    Match match(std::string_view path, const Request& r, std::vector<http::verb>* allowed) const;

    std::vector<Middleware> middleware_;
    std::vector<Route> routes_;
    std::vector<Mount> mounts_;
};

}  // namespace crm::web
