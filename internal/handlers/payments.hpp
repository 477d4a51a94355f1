#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The payment pages under "/payments": what a customer paid, how and when,
// optionally for one appointment.
void ListPayments(web::ResponseWriter& w, web::Request& r);
void CreatePayment(web::ResponseWriter& w, web::Request& r);
void ViewPayment(web::ResponseWriter& w, web::Request& r);
void UpdatePayment(web::ResponseWriter& w, web::Request& r);
void DeletePayment(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
