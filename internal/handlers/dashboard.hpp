#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// "/": links to every page group for a signed-in account; anyone else is
// sent to the login page.
void Dashboard(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
