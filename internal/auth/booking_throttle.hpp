#pragma once

#include <chrono>
#include <memory>

#include "internal/auth/login_throttle.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// Online bookings per client address: a family booking for each other in
// an evening, then one every six minutes; a script filling a business's day
// from one address is stopped at the tenth. Taken up front, so that no
// number of bookings at once passes the bound.
inline constexpr LoginBudget kBookingBudget{10, std::chrono::seconds(360), true};

// A count of the bookings made per client address, kept by the same buckets
// as failed logins; the per-account side counts one key that never runs out.
std::shared_ptr<LoginThrottle> makeBookingThrottle(LoginBudget perAddress = kBookingBudget);

// Answers 429 with a Retry-After and `refusal` (the page's own words),
// before `book` runs, once the client address has made its budget of
// bookings; an answer 200 of `book` (a booking made, or one a robot's form
// was told was made) counts as one.
web::Handler bookingThrottled(std::shared_ptr<LoginThrottle> throttle, web::Handler book,
                              std::function<void(web::ResponseWriter&, web::Request&)> refusal);

}  // namespace crm::handlers
