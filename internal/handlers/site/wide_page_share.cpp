#include "internal/handlers/site/wide_page_share.hpp"

#include <utility>

#include "internal/handlers/common/heavy_page.hpp"
#include "internal/handlers/common/list_placement.hpp"
#include "internal/handlers/common/session.hpp"

namespace crm::handlers {

web::Middleware shareWidePages(App& app) {
    return [&app](web::Handler next) -> web::Handler {
        return [&app, next = std::move(next)](web::ResponseWriter& w, web::Request& r) {
            if (r.runsOn() != web::RunsOn::pool || !wideWindow(r)) return next(w, r);
            const auto account = GetAccountID(app, r);
            if (!account) return next(w, r);
            const auto share = takePageShare(app, w, *account);
            if (share) next(w, r);
        };
    };
}

}  // namespace crm::handlers
