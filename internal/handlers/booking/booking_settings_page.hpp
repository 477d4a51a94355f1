#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /settings/booking: the booking page of the account's client
// "client_id" (default its first): switched on or off, its address, its
// language, the opening hours of each weekday, the days closed, the lead
// time, horizon, step, buffer, confirmation and cancel window, and each
// service's bookability and length. 404 for a client of no account of the
// session's.
void BookingSettingsPage(App& app, web::ResponseWriter& w, web::Request& r);

// POST /settings/booking: stores that form and redirects back to it; 400
// with the words of the field that is wrong (a malformed, reserved or taken
// address among them) and nothing stored.
void SaveBookingSettings(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
