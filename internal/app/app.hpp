#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "internal/app/page_shares.hpp"
#include "internal/auth/hash_pool.hpp"
#include "internal/auth/login_throttle.hpp"
#include "internal/db/store.hpp"
#include "internal/web/form_limits.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// Who may make an account (--signup): anyone, anyone until the first
// account exists, or no one.
enum class SignupMode { Open, FirstOnly, Closed };

// What the handlers work with, built once at start-up and handed to each
// route: the store, the threads that hash passwords, the counts of failed
// and of successful logins, of accounts made per client address, of
// wrong passwords given to close an account and of online bookings per
// client address, the page pool's places per account, and the bounds of
// form fields.
struct App {
    std::shared_ptr<db::Store> store;
    std::shared_ptr<HashPool> hashes;
    std::shared_ptr<LoginThrottle> logins;
    std::shared_ptr<LoginThrottle> successfulLogins;
    std::shared_ptr<LoginThrottle> signups;
    std::shared_ptr<LoginThrottle> closings;
    std::shared_ptr<PageShares> pageShares;
    // Online bookings per client address.
    std::shared_ptr<LoginThrottle> bookings;
    // The longest form values, set by each record kind's column table as
    // its routes are registered.
    web::FieldBounds fieldBounds;
    // Unix seconds now, which says what day it is: the wall clock, or an
    // instant fixed at start-up.
    std::function<std::int64_t()> now;
    SignupMode signupMode = SignupMode::Open;
};

// The application over `store`, hashing on `hashThreads` threads with room
// for eight waiting requests per thread (a burst beyond that is refused
// rather than queued).
App makeApp(std::shared_ptr<db::Store> store, std::size_t hashThreads);

// A handler that works with the application.
using AppHandler = void (*)(App& app, web::ResponseWriter& w, web::Request& r);

// `handler` bound to `app`, which must outlive it.
web::Handler on(App& app, AppHandler handler);

}  // namespace crm::handlers
