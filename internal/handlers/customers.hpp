#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The customer pages under "/customers": the people served by the account's clients.
void ListCustomers(App& app, web::ResponseWriter& w, web::Request& r);
void CreateCustomer(App& app, web::ResponseWriter& w, web::Request& r);
void ViewCustomer(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateCustomer(App& app, web::ResponseWriter& w, web::Request& r);
void DeleteCustomer(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
