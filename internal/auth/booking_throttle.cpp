#include "internal/auth/booking_throttle.hpp"

#include <string>

namespace crm::handlers {
namespace {

// The one key of the per-account side, with a budget far beyond any count
// of bookings, so that only the address's budget ever refuses.
constexpr std::string_view kEveryone = "";
constexpr LoginBudget kUnbounded{1e15, std::chrono::seconds(1)};

}  // namespace

std::shared_ptr<LoginThrottle> makeBookingThrottle(LoginBudget perAddress) {
    return std::make_shared<LoginThrottle>(kUnbounded, perAddress);
}

web::Handler bookingThrottled(std::shared_ptr<LoginThrottle> throttle, web::Handler book,
                              std::function<void(web::ResponseWriter&, web::Request&)> refusal) {
    return [throttle = std::move(throttle), book = std::move(book), refusal = std::move(refusal)](
               web::ResponseWriter& w, web::Request& r) {
        const std::string address = clientKey(r.remoteAddr());
        const auto admission = throttle->admit(kEveryone, address, throttle->now());
        if (admission.retryAfter) {
            w.header().set(web::http::field::retry_after,
                           std::to_string(admission.retryAfter->count()));
            return refusal(w, r);
        }
        book(w, r);
        throttle->settle(kEveryone, address, admission, w.status() == 200, throttle->now());
    };
}

}  // namespace crm::handlers
