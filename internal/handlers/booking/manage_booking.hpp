#pragma once

#include <string>

#include "internal/app/app.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/db/online_booking_store.hpp"
#include "internal/handlers/booking/booking_view.hpp"

// What a customer sees of a booking once made: the confirmation, the
// private link with its cancel button and the booking as a calendar event.
namespace crm::handlers {

// The confirmation of a booking just made: the service, the day and time in
// words, whether it waits for the business, an "add to my calendar" link,
// the business's WhatsApp link and the private link of `token`.
void sendConfirmation(web::ResponseWriter& w, const web::Request& r, const PublicBusiness& b,
                      const db::BookingService& service, Date day, const std::string& time,
                      const std::string& token);

// What a form filled by a robot is told: that it was received, nothing
// more.
void sendDroppedConfirmation(web::ResponseWriter& w, const PublicBusiness& b);

// GET /book/manage/{token}: the booking of that private link, with its
// status and, while the cancel window is open, a cancel button (else the
// business's WhatsApp link); GET /book/manage/{token}.ics: the booking as a
// calendar event. 404 for a token of no booking.
void ManageBooking(App& app, web::ResponseWriter& w, web::Request& r);

// POST /book/manage/{token}/cancel: cancels the booking while its cancel
// window is open; afterwards 409 with the words that it is too late and the
// business's WhatsApp link. A cancelled booking stays as it is.
void CancelBooking(App& app, web::ResponseWriter& w, web::Request& r);

// Whether `token` has the shape of a private link's (32 letters and
// digits): anything else is no token and needs no look-up.
bool privateTokenShaped(std::string_view token);

}  // namespace crm::handlers
