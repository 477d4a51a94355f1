#pragma once

#include "internal/web/router.hpp"

namespace crm::web {

// Writes one line per request to standard output once it has been handled,
// with colours when `colour` is set (standard output is a terminal).
Middleware requestLogger(bool colour);

// Turns an exception escaping a handler into a 500 (when nothing was written
// yet) and a report with the call stack on standard error; serving goes on.
// A page already partly sent is cut off instead. StopWriting passes through.
Middleware recoverer(bool colour);

// Tags each request with its X-Request-Id, or a generated
// "host/random-000001" id.
Middleware requestId();

}  // namespace crm::web
