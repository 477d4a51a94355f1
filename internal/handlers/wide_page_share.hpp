#pragma once

#include <cstddef>

#include "internal/web/router.hpp"

namespace crm::handlers {

// Requests of one account that run on the page pool at once, at most.
inline constexpr std::size_t kWidePagesPerAccount = 2;

// Shares the page pool between accounts: a request placed there whose
// account already has `perAccount` of them under way is answered 503 with
// Retry-After at once, so that one account's slow readers of wide pages
// never hold the threads another account's pages need. The page pool has
// more threads than `perAccount`. Requests without a session pass.
web::Middleware shareWidePages(std::size_t perAccount);

}  // namespace crm::handlers
