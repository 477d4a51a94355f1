#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// Builds the whole request path on `root` and returns it as the server's
// one handler: the request log, `recovery` (what becomes of an exception
// that escapes a handler), request ids, the same-origin and form-field
// checks, the read scope, each account's share of the page pool, then every
// route.
// `root` and `app` must outlive the handler.
web::Handler buildApplication(web::Router& root, App& app, web::Middleware recovery, bool colour);

}  // namespace crm::handlers
