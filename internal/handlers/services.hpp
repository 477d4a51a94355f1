#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The service pages under "/services": what the account's clients offer, with a price.
void ListServices(web::ResponseWriter& w, web::Request& r);
void CreateService(web::ResponseWriter& w, web::Request& r);
void ViewService(web::ResponseWriter& w, web::Request& r);
void UpdateService(web::ResponseWriter& w, web::Request& r);
void DeleteService(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
