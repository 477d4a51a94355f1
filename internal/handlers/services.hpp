#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The service pages under "/services": what the account's clients offer, with a price.
void ListServices(App& app, web::ResponseWriter& w, web::Request& r);
void CreateService(App& app, web::ResponseWriter& w, web::Request& r);
void ViewService(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateService(App& app, web::ResponseWriter& w, web::Request& r);
void DeleteService(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
