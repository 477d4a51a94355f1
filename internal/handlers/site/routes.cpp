#include "internal/handlers/site/routes.hpp"

#include "internal/auth/booking_throttle.hpp"
#include "internal/auth/signup_throttle.hpp"
#include "internal/handlers/account/auth.hpp"
#include "internal/handlers/account/dashboard.hpp"
#include "internal/handlers/account/settings_page.hpp"
#include "internal/handlers/account/signup_gate.hpp"
#include "internal/handlers/agenda/agenda.hpp"
#include "internal/handlers/agenda/agenda_payment.hpp"
#include "internal/handlers/agenda/calendar_feed.hpp"
#include "internal/handlers/agenda/new_appointment.hpp"
#include "internal/handlers/agenda/new_bookings.hpp"
#include "internal/handlers/booking/booking_settings_page.hpp"
#include "internal/handlers/booking/manage_booking.hpp"
#include "internal/handlers/booking/public_booking.hpp"
#include "internal/handlers/common/heavy_page.hpp"
#include "internal/handlers/data/close_account.hpp"
#include "internal/handlers/data/customer_history.hpp"
#include "internal/handlers/data/exports.hpp"
#include "internal/handlers/data/json_export.hpp"
#include "internal/handlers/people/people_search.hpp"
#include "internal/handlers/people/person_forms.hpp"
#include "internal/handlers/people/person_page.hpp"
#include "internal/handlers/records/answers.hpp"
#include "internal/handlers/records/clients.hpp"
#include "internal/handlers/records/customers.hpp"
#include "internal/handlers/records/payments.hpp"
#include "internal/handlers/records/questions.hpp"
#include "internal/handlers/records/record_routes.hpp"
#include "internal/handlers/records/scheduling.hpp"
#include "internal/handlers/records/services.hpp"
#include "internal/handlers/regulars/pix_payment_page.hpp"
#include "internal/handlers/regulars/pix_settings_page.hpp"
#include "internal/handlers/regulars/sell_package.hpp"
#include "internal/handlers/regulars/series_change.hpp"
#include "internal/handlers/regulars/series_pages.hpp"
#include "internal/handlers/reports/reports.hpp"
#include "internal/handlers/site/app_manifest.hpp"
#include "internal/handlers/site/health.hpp"
#include "internal/handlers/site/htmx_script.hpp"

namespace crm::handlers {

// Each route says where it runs (web::RunsOn): what never reads the store on
// the I/O thread; pages of bounded cost on the loop; lists on the loop or,
// for a wide window or deep offset, on the page pool (byWindow); every
// change of state on the write pool. A record kind's five routes are placed
// so by mountKind.
void registerRoutes(web::Router& root, App& app) {
    using web::RunsOn;
    root.get("/", on(app, Dashboard), RunsOn::loop);
    root.get(std::string(kHtmxPath), HtmxScript, RunsOn::io);
    registerHealthRoutes(root, std::make_shared<ReadinessProbe>(app.store));
    // The home-screen app: its manifest and icons, fixed bytes.
    root.get("/manifest.webmanifest", AppManifest, RunsOn::io);
    auto icons = std::make_shared<web::Router>();
    icons->get("/{file}", AppIcon, RunsOn::io);
    root.mount("/icons", icons);

    auto auth = std::make_shared<web::Router>();
    // Under --signup=first-only the page asks the store, off the loop.
    auth->get("/signup", signupGate(app, on(app, SignupPage)),
              app.signupMode == SignupMode::FirstOnly ? RunsOn::pool : RunsOn::io);
    auth->post("/signup",
               signupGate(app, signupThrottled(app.signups, hashing(app.hashes, on(app, Signup)))),
               RunsOn::writes);
    auth->get("/login", on(app, LoginPage), RunsOn::io);
    auth->post("/login",
               throttled(app.logins, app.successfulLogins, hashing(app.hashes, on(app, Login))),
               RunsOn::writes);
    auth->post("/logout", on(app, Logout), RunsOn::writes);
    auth->get("/account", on(app, AccountPage), RunsOn::loop);
    auth->post("/account", hashing(app.hashes, on(app, UpdateAccount)), RunsOn::writes);
    root.mount("/auth", auth);

    mountKind(root, app, "/clients", kClientPages);
    // A customer's history and the copy and erasure of their data sit
    // beside the customer pages. Pages that grow with the account's data
    // hold one of its places on the page pool (heavyPage).
    auto customers = mountKind(root, app, "/customers", kCustomerPages);
    customers->get("/{id}/history", heavyPage(app, on(app, CustomerHistory)), RunsOn::pool);
    customers->get("/{id}/export.json", heavyPage(app, on(app, ExportCustomer)), RunsOn::pool);
    customers->post("/{id}/erase", on(app, EraseCustomer), RunsOn::writes);
    mountKind(root, app, "/services", kServicePages);
    mountKind(root, app, "/scheduling", kSchedulePages);
    // A payment's PIX code sits beside the payment pages.
    auto payments = mountKind(root, app, "/payments", kPaymentPages);
    payments->get("/{id}/pix", on(app, ShowPaymentPix), RunsOn::loop);
    mountKind(root, app, "/questions", kQuestionPages);
    mountKind(root, app, "/answers", kAnswerPages);

    // The agenda's window and the feed read more as the account grows.
    auto day = std::make_shared<web::Router>();
    day->get("/", heavyPage(app, on(app, ShowAgenda)), RunsOn::pool);
    day->post("/{id}/status", on(app, SetAppointmentStatus), RunsOn::writes);
    day->post("/{id}/reminded", on(app, RecordReminder), RunsOn::writes);
    // A new appointment's form reads the account's businesses and services
    // (a thousand at most) and payments are taken from a row.
    day->get("/new", on(app, NewAppointmentPage), RunsOn::loop);
    day->post("/new", on(app, BookAppointment), RunsOn::writes);
    day->post("/{id}/payment", on(app, RecordPayment), RunsOn::writes);
    day->post("/{id}/payment/undo", on(app, UndoPayment), RunsOn::writes);
    day->post("/seen", on(app, MarkBookingsSeen), RunsOn::writes);
    // A series: its rule and preview (at most 52 days), then its page.
    day->get("/series/new", on(app, NewSeriesPage), RunsOn::loop);
    day->post("/series", on(app, MakeSeries), RunsOn::writes);
    day->get("/{id}/series", on(app, ShowSeries), RunsOn::loop);
    day->post("/{id}/series", on(app, ChangeSeries), RunsOn::writes);
    root.mount("/agenda", day);

    // The search reads ten matches from its index at any size; a customer's
    // page reads all of her history.
    auto people = std::make_shared<web::Router>();
    people->get("/", on(app, ListPeople), RunsOn::loop);
    people->get("/{id}", heavyPage(app, on(app, ShowPerson)), RunsOn::pool);
    people->post("/{id}", on(app, UpdatePerson), RunsOn::writes);
    people->post("/{id}/notes", on(app, SavePersonNotes), RunsOn::writes);
    // A customer's packages are sold from the customer's page.
    people->post("/{id}/packages", on(app, SellPackage), RunsOn::writes);
    root.mount("/people", people);

    // The feed's token is its only credential, so calendar apps can
    // subscribe without a session; it takes its account's place itself.
    auto calendar = std::make_shared<web::Router>();
    calendar->get("/{file}", on(app, CalendarFeed), RunsOn::pool);
    root.mount("/calendar", calendar);

    // A business's booking page is public: customers book without an
    // account, each address within its budget of bookings, and keep a
    // private link to their booking. A day's free times read that day's
    // appointments, however many.
    auto book = std::make_shared<web::Router>();
    book->get("/manage/{token}", on(app, ManageBooking), RunsOn::loop);
    book->post("/manage/{token}/cancel", on(app, CancelBooking), RunsOn::writes);
    book->get("/{slug}", on(app, ShowBookingPage), RunsOn::loop);
    book->get("/{slug}/times", on(app, ShowFreeTimes), RunsOn::pool);
    book->post("/{slug}", bookingThrottled(app.bookings, on(app, Book), on(app, RefuseBooking)),
               RunsOn::writes);
    root.mount("/book", book);

    // Reports and exports read a period or every row of the account.
    root.get("/reports", heavyPage(app, on(app, ShowReports)), RunsOn::pool);

    auto exports = std::make_shared<web::Router>();
    exports->get("/{file}", heavyPage(app, on(app, ExportFile)), RunsOn::pool);
    root.mount("/export", exports);

    auto settings = std::make_shared<web::Router>();
    settings->get("/", on(app, SettingsPage), RunsOn::loop);
    settings->post("/", on(app, SaveSettings), RunsOn::writes);
    settings->post("/feed", on(app, ReplaceFeedToken), RunsOn::writes);
    settings->get("/booking", on(app, BookingSettingsPage), RunsOn::loop);
    settings->post("/booking", on(app, SaveBookingSettings), RunsOn::writes);
    settings->get("/pix", on(app, PixSettingsPage), RunsOn::loop);
    settings->post("/pix", on(app, SavePixSettings), RunsOn::writes);
    settings->post("/close-account",
                   closeThrottled(app, app.closings, hashing(app.hashes, on(app, CloseAccount))),
                   RunsOn::writes);
    root.mount("/settings", settings);
}

}  // namespace crm::handlers
