#pragma once

#include <memory>

#include "internal/handlers/hash_pool.hpp"
#include "internal/handlers/login_throttle.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// What the password routes share: the threads that hash, the count of
// failed logins and the count of accounts made.
struct Passwords {
    std::shared_ptr<HashPool> hashes;
    std::shared_ptr<LoginThrottle> logins;
    std::shared_ptr<LoginThrottle> signups;
};

// Registers every page of the application on `root`, in one block.
void registerRoutes(web::Router& root, const Passwords& passwords);

}  // namespace crm::handlers
