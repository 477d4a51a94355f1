#pragma once

#include "internal/app/app.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// Shares the page pool between accounts: a wide page (a window of more than
// kLoopRows rows, on the page pool) holds one of its account's places
// (App::pageShares, which the other pages that grow with the data share,
// see heavyPage) while it is built and sent; with none left it is answered
// 503 with Retry-After at once. Narrow windows at deep offsets cost time to
// build but are small to send, so they hold none; nor do requests without a
// session.
web::Middleware shareWidePages(App& app);

}  // namespace crm::handlers
