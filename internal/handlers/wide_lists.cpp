#include "internal/handlers/wide_lists.hpp"

#include "internal/handlers/record_page.hpp"

namespace crm::handlers {

web::Middleware wideListsOffLoop() {
    return [](web::Handler next) -> web::Handler {
        return [next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
            const auto method = r.message().method();
            if (method == web::http::verb::get || method == web::http::verb::head) {
                const auto limit = readPaging(r).limit;
                if (!limit || *limit > kLoopRows) w.expectLarge();
            }
            next(w, r);
        };
    };
}

}  // namespace crm::handlers
