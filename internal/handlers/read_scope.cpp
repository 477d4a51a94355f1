#include "internal/handlers/read_scope.hpp"

namespace crm::handlers {

web::Middleware readScope(App& app) {
    return [&app](web::Handler next) -> web::Handler {
        return [&app, next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
            const auto method = r.message().method();
            if (method != web::http::verb::get && method != web::http::verb::head) {
                return next(w, r);
            }
            const auto reads = app.store->readScope();
            next(w, r);
        };
    };
}

}  // namespace crm::handlers
