#include "internal/handlers/common/heavy_page.hpp"

#include <utility>

#include "internal/handlers/common/session.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

PageShares::Held takePageShare(App& app, web::ResponseWriter& w, std::int64_t account) {
    PageShares::Held share(*app.pageShares, account);
    if (!share) {
        w.header().set(web::http::field::retry_after, "1");
        web::error(w, 503, "Too many large pages at once for this account");
    }
    return share;
}

web::Handler heavyPage(App& app, web::Handler page) {
    return [&app, page = std::move(page)](web::ResponseWriter& w, web::Request& r) {
        const auto account = GetAccountID(app, r);
        if (!account) return page(w, r);
        const auto share = takePageShare(app, w, *account);
        if (share) page(w, r);
    };
}

}  // namespace crm::handlers
