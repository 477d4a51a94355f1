#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The payment pages under "/payments": what a customer paid, how and when,
// optionally for one appointment.
void ListPayments(App& app, web::ResponseWriter& w, web::Request& r);
void CreatePayment(App& app, web::ResponseWriter& w, web::Request& r);
void ViewPayment(App& app, web::ResponseWriter& w, web::Request& r);
void UpdatePayment(App& app, web::ResponseWriter& w, web::Request& r);
void DeletePayment(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
