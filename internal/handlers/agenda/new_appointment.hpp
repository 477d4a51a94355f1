#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /agenda/new: the new-appointment form, its business, customer, day
// and time proposed by "client_id", "customer_id", "plan_date" and "time"
// when given (today otherwise).
void NewAppointmentPage(App& app, web::ResponseWriter& w, web::Request& r);

// POST /agenda/new: books "client_id", "customer_id" (or a new customer
// from "new_customer_name" and "new_customer_phone"), "service_id",
// "plan_date", "time" (empty: all day) and "status", then sends the owner
// to the agenda of that day. A refused field sends the form back (400) with
// its refusal; when the business already has an appointment that is not
// cancelled at that time (the same start, or overlapping where the services'
// lengths are known), nothing is stored and the form comes back (200)
// naming it, with "confirm=1" to book anyway.
void BookAppointment(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
