#include "internal/handlers/routes.hpp"

#include "internal/handlers/agenda.hpp"
#include "internal/handlers/auth.hpp"
#include "internal/handlers/calendar_feed.hpp"
#include "internal/handlers/clients.hpp"
#include "internal/handlers/customers.hpp"
#include "internal/handlers/dashboard.hpp"
#include "internal/handlers/payments.hpp"
#include "internal/handlers/questions.hpp"
#include "internal/handlers/scheduling.hpp"
#include "internal/handlers/services.hpp"
#include "internal/handlers/settings_page.hpp"

namespace crm::handlers {

void registerRoutes(web::Router& root, App& app) {
    root.get("/", on(app, Dashboard));

    auto auth = std::make_shared<web::Router>();
    auth->get("/signup", on(app, SignupPage));
    auth->post("/signup", hashing(app.hashes, on(app, Signup)));
    auth->get("/login", on(app, LoginPage));
    auth->post("/login", throttled(app.logins, hashing(app.hashes, on(app, Login))));
    auth->post("/logout", on(app, Logout));
    auth->get("/account", on(app, AccountPage));
    auth->post("/account", hashing(app.hashes, on(app, UpdateAccount)));
    root.mount("/auth", auth);

    auto clients = std::make_shared<web::Router>();
    clients->get("/", on(app, ListClients));
    clients->post("/", on(app, CreateClient));
    clients->get("/{id}", on(app, ViewClient));
    clients->put("/{id}", on(app, UpdateClient));
    clients->del("/{id}", on(app, DeleteClient));
    root.mount("/clients", clients);

    auto customers = std::make_shared<web::Router>();
    customers->get("/", on(app, ListCustomers));
    customers->post("/", on(app, CreateCustomer));
    customers->get("/{id}", on(app, ViewCustomer));
    customers->put("/{id}", on(app, UpdateCustomer));
    customers->del("/{id}", on(app, DeleteCustomer));
    root.mount("/customers", customers);

    auto services = std::make_shared<web::Router>();
    services->get("/", on(app, ListServices));
    services->post("/", on(app, CreateService));
    services->get("/{id}", on(app, ViewService));
    services->put("/{id}", on(app, UpdateService));
    services->del("/{id}", on(app, DeleteService));
    root.mount("/services", services);

    auto scheduling = std::make_shared<web::Router>();
    scheduling->get("/", on(app, ListSchedules));
    scheduling->post("/", on(app, CreateSchedule));
    scheduling->get("/{id}", on(app, ViewSchedule));
    scheduling->put("/{id}", on(app, UpdateSchedule));
    scheduling->del("/{id}", on(app, DeleteSchedule));
    root.mount("/scheduling", scheduling);

    auto payments = std::make_shared<web::Router>();
    payments->get("/", on(app, ListPayments));
    payments->post("/", on(app, CreatePayment));
    payments->get("/{id}", on(app, ViewPayment));
    payments->put("/{id}", on(app, UpdatePayment));
    payments->del("/{id}", on(app, DeletePayment));
    root.mount("/payments", payments);

    auto questions = std::make_shared<web::Router>();
    questions->get("/", on(app, ListQuestions));
    questions->post("/", on(app, CreateQuestion));
    questions->get("/{id}", on(app, ViewQuestion));
    questions->put("/{id}", on(app, UpdateQuestion));
    questions->del("/{id}", on(app, DeleteQuestion));
    root.mount("/questions", questions);

    auto answers = std::make_shared<web::Router>();
    answers->get("/", on(app, ListAnswers));
    answers->post("/", on(app, CreateAnswer));
    answers->get("/{id}", on(app, ViewAnswer));
    answers->put("/{id}", on(app, UpdateAnswer));
    answers->del("/{id}", on(app, DeleteAnswer));
    root.mount("/answers", answers);

    auto day = std::make_shared<web::Router>();
    day->get("/", on(app, ShowAgenda));
    day->post("/{id}/status", on(app, SetAppointmentStatus));
    day->post("/{id}/reminded", on(app, RecordReminder));
    root.mount("/agenda", day);

    // The feed's token is its only credential, so calendar apps can
    // subscribe without a session.
    auto calendar = std::make_shared<web::Router>();
    calendar->get("/{file}", on(app, CalendarFeed));
    root.mount("/calendar", calendar);

    auto settings = std::make_shared<web::Router>();
    settings->get("/", on(app, SettingsPage));
    settings->post("/", on(app, SaveSettings));
    settings->post("/feed", on(app, ReplaceFeedToken));
    root.mount("/settings", settings);
}

}  // namespace crm::handlers
