#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::web {

using Handler = std::function<void(ResponseWriter&, Request&)>;
using Middleware = std::function<Handler(Handler next)>;

// Method-and-path routing with one-segment `{name}` parameters and groups
// mounted at prefixes. Matching is exact and case-sensitive; the router never
// redirects. It is filled before serving and only read afterwards.
class Router {
public:
    // Wraps every request that reaches this router. Middleware comes before
    // the first route.
    void use(Middleware m);

    void handle(http::verb method, std::string pattern, Handler h);
    void get(std::string pattern, Handler h) { handle(http::verb::get, std::move(pattern), h); }
    void post(std::string pattern, Handler h) { handle(http::verb::post, std::move(pattern), h); }
    void put(std::string pattern, Handler h) { handle(http::verb::put, std::move(pattern), h); }
    void del(std::string pattern, Handler h) { handle(http::verb::delete_, std::move(pattern), h); }

    // Sends "prefix", "prefix/" and everything below it to `group`, which
    // routes on the rest of the path ("/" when nothing is left).
    void mount(std::string prefix, std::shared_ptr<Router> group);

    // The router with its middleware, as the server's one handler.
    Handler handler() const;

private:
    struct Route {
        http::verb method;
        std::vector<std::string> segments;  // "{name}" marks a parameter
        Handler handler;
    };
    struct Mount {
        std::string prefix;
        std::shared_ptr<Router> group;
    };

    void route(ResponseWriter& w, Request& r) const;
    void routeOn(std::string_view path, ResponseWriter& w, Request& r) const;

    std::vector<Middleware> middleware_;
    std::vector<Route> routes_;
    std::vector<Mount> mounts_;
};

}  // namespace crm::web
