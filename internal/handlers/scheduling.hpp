#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The appointment pages under "/scheduling": a customer booked for a service
// of a client at a date and time, with a status.
void ListSchedules(App& app, web::ResponseWriter& w, web::Request& r);
void CreateSchedule(App& app, web::ResponseWriter& w, web::Request& r);
void ViewSchedule(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateSchedule(App& app, web::ResponseWriter& w, web::Request& r);
void DeleteSchedule(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
