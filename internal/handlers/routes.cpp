#include "internal/handlers/routes.hpp"

#include "internal/handlers/auth.hpp"
#include "internal/handlers/clients.hpp"
#include "internal/handlers/customers.hpp"
#include "internal/handlers/dashboard.hpp"
#include "internal/handlers/htmx_script.hpp"
#include "internal/handlers/list_placement.hpp"
#include "internal/handlers/payments.hpp"
#include "internal/handlers/questions.hpp"
#include "internal/handlers/scheduling.hpp"
#include "internal/handlers/services.hpp"

namespace crm::handlers {

// Each route says where it runs (web::RunsOn): pages of bounded cost on the
// I/O loop; lists on the loop or, for a wide window or deep offset, on the
// page pool (byWindow); every change of state on the write pool.
void registerRoutes(web::Router& root, const Passwords& passwords) {
    using web::RunsOn;
    root.get("/", Dashboard, RunsOn::loop);
    root.get(std::string(kHtmxPath), HtmxScript, RunsOn::loop);

    auto auth = std::make_shared<web::Router>();
    auth->get("/signup", SignupPage, RunsOn::loop);
    auth->post("/signup", hashing(passwords.hashes, Signup), RunsOn::writes);
    auth->get("/login", LoginPage, RunsOn::loop);
    auth->post("/login", throttled(passwords.logins, hashing(passwords.hashes, Login)),
               RunsOn::writes);
    auth->post("/logout", Logout, RunsOn::writes);
    auth->get("/account", AccountPage, RunsOn::loop);
    auth->post("/account", hashing(passwords.hashes, UpdateAccount), RunsOn::writes);
    root.mount("/auth", auth);

    auto clients = std::make_shared<web::Router>();
    clients->get("/", ListClients, byWindow);
    clients->post("/", CreateClient, RunsOn::writes);
    clients->get("/{id}", ViewClient, RunsOn::loop);
    clients->put("/{id}", UpdateClient, RunsOn::writes);
    clients->del("/{id}", DeleteClient, RunsOn::writes);
    root.mount("/clients", clients);

    auto customers = std::make_shared<web::Router>();
    customers->get("/", ListCustomers, byWindow);
    customers->post("/", CreateCustomer, RunsOn::writes);
    customers->get("/{id}", ViewCustomer, RunsOn::loop);
    customers->put("/{id}", UpdateCustomer, RunsOn::writes);
    customers->del("/{id}", DeleteCustomer, RunsOn::writes);
    root.mount("/customers", customers);

    auto services = std::make_shared<web::Router>();
    services->get("/", ListServices, byWindow);
    services->post("/", CreateService, RunsOn::writes);
    services->get("/{id}", ViewService, RunsOn::loop);
    services->put("/{id}", UpdateService, RunsOn::writes);
    services->del("/{id}", DeleteService, RunsOn::writes);
    root.mount("/services", services);

    auto scheduling = std::make_shared<web::Router>();
    scheduling->get("/", ListSchedules, byWindow);
    scheduling->post("/", CreateSchedule, RunsOn::writes);
    scheduling->get("/{id}", ViewSchedule, RunsOn::loop);
    scheduling->put("/{id}", UpdateSchedule, RunsOn::writes);
    scheduling->del("/{id}", DeleteSchedule, RunsOn::writes);
    root.mount("/scheduling", scheduling);

    auto payments = std::make_shared<web::Router>();
    payments->get("/", ListPayments, byWindow);
    payments->post("/", CreatePayment, RunsOn::writes);
    payments->get("/{id}", ViewPayment, RunsOn::loop);
    payments->put("/{id}", UpdatePayment, RunsOn::writes);
    payments->del("/{id}", DeletePayment, RunsOn::writes);
    root.mount("/payments", payments);

    auto questions = std::make_shared<web::Router>();
    questions->get("/", ListQuestions, byWindow);
    questions->post("/", CreateQuestion, RunsOn::writes);
    questions->get("/{id}", ViewQuestion, RunsOn::loop);
    questions->put("/{id}", UpdateQuestion, RunsOn::writes);
    questions->del("/{id}", DeleteQuestion, RunsOn::writes);
    root.mount("/questions", questions);

    auto answers = std::make_shared<web::Router>();
    answers->get("/", ListAnswers, byWindow);
    answers->post("/", CreateAnswer, RunsOn::writes);
    answers->get("/{id}", ViewAnswer, RunsOn::loop);
    answers->put("/{id}", UpdateAnswer, RunsOn::writes);
    answers->del("/{id}", DeleteAnswer, RunsOn::writes);
    root.mount("/answers", answers);
}

}  // namespace crm::handlers
