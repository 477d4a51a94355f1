#pragma once

#include <cstdint>

#include "internal/app/app.hpp"
#include "internal/web/response_writer.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// `page`, whose cost grows with the account's data (a report, an export,
// the agenda, a customer's history), under the account's places on the
// page pool (App::pageShares) for as long as it is built and sent: with
// none left it is answered 503 with Retry-After at once. A request without
// a session goes on as it is (to the login redirect).
web::Handler heavyPage(App& app, web::Handler page);

// A place of `account` for a page that grows with its data and learns its
// account by itself (the calendar feed, from its token); answers the 503
// and holds nothing when the account has none left.
PageShares::Held takePageShare(App& app, web::ResponseWriter& w, std::int64_t account);

}  // namespace crm::handlers
