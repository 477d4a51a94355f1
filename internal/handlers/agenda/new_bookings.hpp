#pragma once

#include <cstdint>

#include "internal/app/app.hpp"
#include "internal/i18n/language.hpp"
#include "internal/web/html.hpp"

// The online bookings that arrived since the owner last opened the agenda.
namespace crm::handlers {

// The agenda's line counting them, which marks them seen once the page has
// loaded; nothing when there are none. Fails with the storage error.
db::Err writeNewBookings(web::HtmlWriter& out, App& app, std::int64_t accountID,
                         i18n::Language language);

// POST /agenda/seen: the owner has seen the online bookings up to the
// appointment "up_to"; 204.
void MarkBookingsSeen(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
