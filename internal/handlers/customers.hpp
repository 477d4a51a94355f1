#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The customer pages under "/customers": the people served by the account's clients.
void ListCustomers(web::ResponseWriter& w, web::Request& r);
void CreateCustomer(web::ResponseWriter& w, web::Request& r);
void ViewCustomer(web::ResponseWriter& w, web::Request& r);
void UpdateCustomer(web::ResponseWriter& w, web::Request& r);
void DeleteCustomer(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
