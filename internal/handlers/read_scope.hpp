#pragma once

#include "internal/web/router.hpp"

namespace crm::handlers {

// Runs the statements of each GET and HEAD request in one read transaction
// on the shared database: a page's session lookup and its lists then lock
// the file once and see one state of it. A page sent in pieces ends its
// transaction before the first piece, its queries being done by then. Other
// methods run as they are.
web::Middleware readScope();

}  // namespace crm::handlers
