#include "internal/app/app.hpp"

#include <utility>

#include "internal/auth/booking_throttle.hpp"
#include "internal/auth/signup_throttle.hpp"
#include "internal/calendar/clock.hpp"

namespace crm::handlers {

App makeApp(std::shared_ptr<db::Store> store, std::size_t hashThreads) {
    return App{
        .store = std::move(store),
        .hashes = std::make_shared<HashPool>(hashThreads, 8 * hashThreads),
        .logins = std::make_shared<LoginThrottle>(kAccountBudget, kAddressBudget),
        .successfulLogins =
            std::make_shared<LoginThrottle>(kAccountLoginsBudget, kAddressLoginsBudget),
        .signups = makeSignupThrottle(),
        .closings = std::make_shared<LoginThrottle>(kCloseAccountBudget, kCloseAddressBudget),
        .pageShares = std::make_shared<PageShares>(kWidePagesPerAccount),
        .bookings = makeBookingThrottle(),
        .fieldBounds = {},
        .now = unixNow,
        .signupMode = SignupMode::Open,
    };
}

web::Handler on(App& app, AppHandler handler) {
    return [&app, handler](web::ResponseWriter& w, web::Request& r) { handler(app, w, r); };
}

}  // namespace crm::handlers
