#include "internal/handlers/routes.hpp"

#include "internal/handlers/auth.hpp"
#include "internal/handlers/clients.hpp"
#include "internal/handlers/customers.hpp"
#include "internal/handlers/dashboard.hpp"
#include "internal/handlers/htmx_script.hpp"
#include "internal/handlers/payments.hpp"
#include "internal/handlers/questions.hpp"
#include "internal/handlers/scheduling.hpp"
#include "internal/handlers/services.hpp"

namespace crm::handlers {

void registerRoutes(web::Router& root, const Passwords& passwords) {
    root.get("/", Dashboard);
    root.get(std::string(kHtmxPath), HtmxScript);

    auto auth = std::make_shared<web::Router>();
    auth->get("/signup", SignupPage);
    auth->post("/signup", hashing(passwords.hashes, Signup));
    auth->get("/login", LoginPage);
    auth->post("/login", throttled(passwords.logins, hashing(passwords.hashes, Login)));
    auth->post("/logout", Logout);
    auth->get("/account", AccountPage);
    auth->post("/account", hashing(passwords.hashes, UpdateAccount));
    root.mount("/auth", auth);

    auto clients = std::make_shared<web::Router>();
    clients->get("/", ListClients);
    clients->post("/", CreateClient);
    clients->get("/{id}", ViewClient);
    clients->put("/{id}", UpdateClient);
    clients->del("/{id}", DeleteClient);
    root.mount("/clients", clients);

    auto customers = std::make_shared<web::Router>();
    customers->get("/", ListCustomers);
    customers->post("/", CreateCustomer);
    customers->get("/{id}", ViewCustomer);
    customers->put("/{id}", UpdateCustomer);
    customers->del("/{id}", DeleteCustomer);
    root.mount("/customers", customers);

    auto services = std::make_shared<web::Router>();
    services->get("/", ListServices);
    services->post("/", CreateService);
    services->get("/{id}", ViewService);
    services->put("/{id}", UpdateService);
    services->del("/{id}", DeleteService);
    root.mount("/services", services);

    auto scheduling = std::make_shared<web::Router>();
    scheduling->get("/", ListSchedules);
    scheduling->post("/", CreateSchedule);
    scheduling->get("/{id}", ViewSchedule);
    scheduling->put("/{id}", UpdateSchedule);
    scheduling->del("/{id}", DeleteSchedule);
    root.mount("/scheduling", scheduling);

    auto payments = std::make_shared<web::Router>();
    payments->get("/", ListPayments);
    payments->post("/", CreatePayment);
    payments->get("/{id}", ViewPayment);
    payments->put("/{id}", UpdatePayment);
    payments->del("/{id}", DeletePayment);
    root.mount("/payments", payments);

    auto questions = std::make_shared<web::Router>();
    questions->get("/", ListQuestions);
    questions->post("/", CreateQuestion);
    questions->get("/{id}", ViewQuestion);
    questions->put("/{id}", UpdateQuestion);
    questions->del("/{id}", DeleteQuestion);
    root.mount("/questions", questions);

    auto answers = std::make_shared<web::Router>();
    answers->get("/", ListAnswers);
    answers->post("/", CreateAnswer);
    answers->get("/{id}", ViewAnswer);
    answers->put("/{id}", UpdateAnswer);
    answers->del("/{id}", DeleteAnswer);
    root.mount("/answers", answers);
}

}  // namespace crm::handlers
