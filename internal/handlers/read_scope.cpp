#include "internal/handlers/read_scope.hpp"

#include "internal/db/database.hpp"
#include "internal/handlers/setup.hpp"

namespace crm::handlers {

web::Middleware readScope() {
    return [](web::Handler next) -> web::Handler {
        return [next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
            const auto method = r.message().method();
            if (method != web::http::verb::get && method != web::http::verb::head) {
                return next(w, r);
            }
            db::ReadTransaction reads(*DB);
            next(w, r);
        };
    };
}

}  // namespace crm::handlers
