#include "internal/handlers/agenda/new_bookings.hpp"

#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/messages.hpp"

namespace crm::handlers {

// The page is read in a read scope, which takes no write: once it has
// loaded, it tells the server what it showed, so that a booking arriving
// meanwhile still counts as new the next time.
db::Err writeNewBookings(web::HtmlWriter& out, App& app, std::int64_t accountID,
                         i18n::Language language) {
    const auto unseen = app.store->onlineBookings().unseen(accountID);
    if (!unseen) return unseen.error();
    if (unseen->count == 0) return std::nullopt;
    out << "<p class=\"notice\" id=\"new-bookings\" hx-post=\"/agenda/seen?up_to="
        << web::Number(unseen->newest) << "\" hx-trigger=\"load\" hx-swap=\"none\">"
        << web::Text(i18n::messages(language).count("booking.agenda.new", unseen->count))
        << "</p>\n";
    return std::nullopt;
}

void MarkBookingsSeen(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::int64_t upTo = formInt(r, "up_to");
    if (upTo > 0) {
        if (const auto err = app.store->onlineBookings().markSeen(*auth, upTo)) {
            return respondStorageError(w, 500, *err);
        }
    }
    w.writeHeader(204);
}

}  // namespace crm::handlers
