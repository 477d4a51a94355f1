#pragma once

#include <memory>

#include "internal/handlers/data_stores.hpp"
#include "internal/handlers/hash_pool.hpp"
#include "internal/handlers/login_throttle.hpp"
#include "internal/web/router.hpp"

namespace crm::handlers {

// What the password routes share: the threads that hash and the count of
// failed logins.
struct Passwords {
    std::shared_ptr<HashPool> hashes;
    std::shared_ptr<LoginThrottle> logins;
};

// Registers every page of the application on `root`, in one block.
void registerRoutes(web::Router& root, const Passwords& passwords, DataStores& stores);

}  // namespace crm::handlers
