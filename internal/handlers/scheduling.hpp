#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The appointment pages under "/scheduling": a customer booked for a service
// of a client at a date and time, with a status.
void ListSchedules(web::ResponseWriter& w, web::Request& r);
void CreateSchedule(web::ResponseWriter& w, web::Request& r);
void ViewSchedule(web::ResponseWriter& w, web::Request& r);
void UpdateSchedule(web::ResponseWriter& w, web::Request& r);
void DeleteSchedule(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
