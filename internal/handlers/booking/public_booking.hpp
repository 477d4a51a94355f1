#pragma once

#include <optional>

#include "internal/app/app.hpp"
#include "internal/handlers/booking/booking_view.hpp"

// A business's public booking page, which customers open without an
// account. Every input is bounded before anything is read for it.
namespace crm::handlers {

// GET /book/{slug}: the business's name, its bookable services with length
// and price, and a day picker (with the free times of "service" and "date"
// when the query names both); 404 for an unknown or switched-off address.
void ShowBookingPage(App& app, web::ResponseWriter& w, web::Request& r);

// GET /book/{slug}/times?service=ID&date=YYYY-MM-DD: the free start times of
// that day in the account's zone, as a fragment for the picker; a hint when
// either is missing, 400 when either is no choice of the page.
void ShowFreeTimes(App& app, web::ResponseWriter& w, web::Request& r);

// POST /book/{slug}: books "time" on "date" for "service", for the customer
// of "name" and "phone" (found by the phone within the business, or made),
// with an optional "note": checks the time is still free and books it in
// one unit. The confirmation page; 409 "That time was just taken" with the
// day's fresh times; 400 for a bad input (nothing stored); 429 with
// Retry-After when the business has its bound of pending online bookings.
// A form whose hidden "website" field is filled is told it was booked and
// nothing is stored.
void Book(App& app, web::ResponseWriter& w, web::Request& r);

// The refusal of a booking over the address's budget (429; the throttle
// sets Retry-After), in the page's language when the page is known.
void RefuseBooking(App& app, web::ResponseWriter& w, web::Request& r);

// The public side of the business of a request's {slug}: its page and
// account, the language, rules and bookable days; nothing once it has
// answered 404 (no such page, or switched off) or the storage's failure.
std::optional<PublicBusiness> openBusiness(App& app, web::ResponseWriter& w, const web::Request& r);

}  // namespace crm::handlers
