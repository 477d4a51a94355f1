#include "internal/handlers/account/dashboard.hpp"

#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/document.hpp"
#include "internal/web/html.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

namespace {

// The Agenda link, with the count of online bookings the owner has not seen
// on the agenda yet when there are some (a count that cannot be read is
// left out rather than keep the dashboard from showing).
void writeAgendaLink(web::HtmlWriter& page, App& app, std::int64_t accountID) {
    const auto unseen = app.store->onlineBookings().unseen(accountID);
    if (!unseen || unseen->count == 0) {
        page << "<a href=\"/agenda\">Agenda</a> | ";
        return;
    }
    const std::string count = std::to_string(unseen->count);
    page << "<a href=\"/agenda\">Agenda <span class=\"new-bookings\">("
         << web::Text(
                i18n::messages(i18n::Language::En).format("booking.dashboard.new", {{"n", count}}))
         << ")</span></a> | ";
}

}  // namespace

void Dashboard(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto account = GetAccountID(app, r);
    if (!account) return web::redirect(w, r, "/auth/login");
    web::HtmlWriter page;
    templates::openPlainDocument(page, "Dashboard");
    page << "<h1>Welcome to CRM</h1>\n<nav>\n"
            "<a href=\"/clients\">Clients</a> | "
            "<a href=\"/customers\">Customers</a> | "
            "<a href=\"/services\">Services</a> | "
            "<a href=\"/scheduling\">Scheduling</a> | "
            "<a href=\"/payments\">Payments</a> | "
            "<a href=\"/questions\">Questions</a> | "
            "<a href=\"/answers\">Answers</a> | "
            "<a href=\"/auth/account\">Account</a> | ";
    writeAgendaLink(page, app, *account);
    page << "<a href=\"/reports\">Reports</a> | "
            "<a href=\"/settings\">Settings</a> | "
            "<form method=\"POST\" action=\"/auth/logout\" style=\"display:inline\">"
            "<button type=\"submit\">Logout</button></form>\n"
            "</nav>\n"
         << templates::kDocumentEnd;
    sendPage(w, page);
}

}  // namespace crm::handlers
