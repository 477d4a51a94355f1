#pragma once

#include <string>

#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// Sends a whole HTML document with `status`: 200 for a page, 400 (or 403)
// for a refused form sent back with its refusals beside its fields.
void sendDocument(web::ResponseWriter& w, int status, std::string document);

}  // namespace crm::handlers
