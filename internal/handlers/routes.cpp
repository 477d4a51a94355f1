#include "internal/handlers/routes.hpp"

#include "internal/handlers/answers.hpp"
#include "internal/handlers/auth.hpp"
#include "internal/handlers/clients.hpp"
#include "internal/handlers/customers.hpp"
#include "internal/handlers/dashboard.hpp"
#include "internal/handlers/payments.hpp"
#include "internal/handlers/questions.hpp"
#include "internal/handlers/record_routes.hpp"
#include "internal/handlers/scheduling.hpp"
#include "internal/handlers/services.hpp"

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

    mountKind(root, app, "/clients", kClientPages);
    mountKind(root, app, "/customers", kCustomerPages);
    mountKind(root, app, "/services", kServicePages);
    mountKind(root, app, "/scheduling", kSchedulePages);
    mountKind(root, app, "/payments", kPaymentPages);
    mountKind(root, app, "/questions", kQuestionPages);
    mountKind(root, app, "/answers", kAnswerPages);
}

}  // namespace crm::handlers
