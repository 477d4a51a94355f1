#pragma once

#include <string_view>

#include "internal/web/router.hpp"

namespace crm::web {

// Whether a request may change state on behalf of the browser page that sent
// it. Only POST, PUT, PATCH and DELETE are judged. Sec-Fetch-Site, when
// present, must be "same-origin" or "none"; without it, an Origin header
// must name the request's own Host, or behind a trusted proxy be the
// forwarded origin (scheme and host). A repeated header passes only when every
// one of its values does. Requests with neither header, as from scripts and
// tools, pass.
bool sameOriginAllowed(const Request& r);

// Answers 403 "Cross-origin request refused" to requests that
// sameOriginAllowed refuses, before any handler runs.
Middleware sameOrigin();

}  // namespace crm::web
