#include "internal/handlers/routes.hpp"

#include "internal/handlers/agenda.hpp"
#include "internal/handlers/auth.hpp"
#include "internal/handlers/calendar_feed.hpp"
#include "internal/handlers/clients.hpp"
#include "internal/handlers/close_account.hpp"
#include "internal/handlers/customer_history.hpp"
#include "internal/handlers/customers.hpp"
#include "internal/handlers/dashboard.hpp"
#include "internal/handlers/exports.hpp"
#include "internal/handlers/json_export.hpp"
#include "internal/handlers/list_placement.hpp"
#include "internal/handlers/payments.hpp"
#include "internal/handlers/questions.hpp"
#include "internal/handlers/reports.hpp"
#include "internal/handlers/scheduling.hpp"
#include "internal/handlers/services.hpp"
#include "internal/handlers/settings_page.hpp"

namespace crm::handlers {

// Each route says where it runs (web::RunsOn): pages of bounded cost on the
// I/O loop; lists on the loop or, for a wide window or deep offset, on the
// page pool (byWindow); every change of state on the write pool.
void registerRoutes(web::Router& root, App& app) {
    using web::RunsOn;
    root.get("/", on(app, Dashboard), RunsOn::loop);

    auto auth = std::make_shared<web::Router>();
    auth->get("/signup", on(app, SignupPage), RunsOn::loop);
    auth->post("/signup", hashing(app.hashes, on(app, Signup)), RunsOn::writes);
    auth->get("/login", on(app, LoginPage), RunsOn::loop);
    auth->post("/login", throttled(app.logins, hashing(app.hashes, on(app, Login))),
               RunsOn::writes);
    auth->post("/logout", on(app, Logout), RunsOn::writes);
    auth->get("/account", on(app, AccountPage), RunsOn::loop);
    auth->post("/account", hashing(app.hashes, on(app, UpdateAccount)), RunsOn::writes);
    root.mount("/auth", auth);

    auto clients = std::make_shared<web::Router>();
    clients->get("/", on(app, ListClients), byWindow);
    clients->post("/", on(app, CreateClient), RunsOn::writes);
    clients->get("/{id}", on(app, ViewClient), RunsOn::loop);
    clients->put("/{id}", on(app, UpdateClient), RunsOn::writes);
    clients->del("/{id}", on(app, DeleteClient), RunsOn::writes);
    root.mount("/clients", clients);

    auto customers = std::make_shared<web::Router>();
    customers->get("/", on(app, ListCustomers), byWindow);
    customers->post("/", on(app, CreateCustomer), RunsOn::writes);
    customers->get("/{id}", on(app, ViewCustomer), RunsOn::loop);
    customers->put("/{id}", on(app, UpdateCustomer), RunsOn::writes);
    customers->del("/{id}", on(app, DeleteCustomer), RunsOn::writes);
    customers->get("/{id}/history", on(app, CustomerHistory), RunsOn::pool);
    customers->get("/{id}/export.json", on(app, ExportCustomer), RunsOn::pool);
    customers->post("/{id}/erase", on(app, EraseCustomer), RunsOn::writes);
    root.mount("/customers", customers);

    auto services = std::make_shared<web::Router>();
    services->get("/", on(app, ListServices), byWindow);
    services->post("/", on(app, CreateService), RunsOn::writes);
    services->get("/{id}", on(app, ViewService), RunsOn::loop);
    services->put("/{id}", on(app, UpdateService), RunsOn::writes);
    services->del("/{id}", on(app, DeleteService), RunsOn::writes);
    root.mount("/services", services);

    auto scheduling = std::make_shared<web::Router>();
    scheduling->get("/", on(app, ListSchedules), byWindow);
    scheduling->post("/", on(app, CreateSchedule), RunsOn::writes);
    scheduling->get("/{id}", on(app, ViewSchedule), RunsOn::loop);
    scheduling->put("/{id}", on(app, UpdateSchedule), RunsOn::writes);
    scheduling->del("/{id}", on(app, DeleteSchedule), RunsOn::writes);
    root.mount("/scheduling", scheduling);

    auto payments = std::make_shared<web::Router>();
    payments->get("/", on(app, ListPayments), byWindow);
    payments->post("/", on(app, CreatePayment), RunsOn::writes);
    payments->get("/{id}", on(app, ViewPayment), RunsOn::loop);
    payments->put("/{id}", on(app, UpdatePayment), RunsOn::writes);
    payments->del("/{id}", on(app, DeletePayment), RunsOn::writes);
    root.mount("/payments", payments);

    auto questions = std::make_shared<web::Router>();
    questions->get("/", on(app, ListQuestions), byWindow);
    questions->post("/", on(app, CreateQuestion), RunsOn::writes);
    questions->get("/{id}", on(app, ViewQuestion), RunsOn::loop);
    questions->put("/{id}", on(app, UpdateQuestion), RunsOn::writes);
    questions->del("/{id}", on(app, DeleteQuestion), RunsOn::writes);
    root.mount("/questions", questions);

    auto answers = std::make_shared<web::Router>();
    answers->get("/", on(app, ListAnswers), byWindow);
    answers->post("/", on(app, CreateAnswer), RunsOn::writes);
    answers->get("/{id}", on(app, ViewAnswer), RunsOn::loop);
    answers->put("/{id}", on(app, UpdateAnswer), RunsOn::writes);
    answers->del("/{id}", on(app, DeleteAnswer), RunsOn::writes);
    root.mount("/answers", answers);

    auto day = std::make_shared<web::Router>();
    day->get("/", on(app, ShowAgenda), RunsOn::pool);
    day->post("/{id}/status", on(app, SetAppointmentStatus), RunsOn::writes);
    day->post("/{id}/reminded", on(app, RecordReminder), RunsOn::writes);
    root.mount("/agenda", day);

    // The feed's token is its only credential, so calendar apps can
    // subscribe without a session.
    auto calendar = std::make_shared<web::Router>();
    calendar->get("/{file}", on(app, CalendarFeed), RunsOn::pool);
    root.mount("/calendar", calendar);

    root.get("/reports", on(app, ShowReports), RunsOn::pool);

    auto exports = std::make_shared<web::Router>();
    exports->get("/{file}", on(app, ExportFile), RunsOn::pool);
    root.mount("/export", exports);

    auto settings = std::make_shared<web::Router>();
    settings->get("/", on(app, SettingsPage), RunsOn::loop);
    settings->post("/", on(app, SaveSettings), RunsOn::writes);
    settings->post("/feed", on(app, ReplaceFeedToken), RunsOn::writes);
    settings->post("/close-account", hashing(app.hashes, on(app, CloseAccount)), RunsOn::writes);
    root.mount("/settings", settings);
}

}  // namespace crm::handlers
