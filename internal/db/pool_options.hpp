#pragma once

#include <chrono>
#include <cstddef>

namespace crm::db {

// How a server shares a database reached over the network (PostgreSQL)
// among its requests. The defaults are the measured ones (README,
// "Past one machine: PostgreSQL").
struct PoolOptions {
    // The most connections the server keeps open.
    std::size_t connections = 32;
    // How long a request waits for a connection when every one is in use;
    // past it the request is answered 503 with Retry-After.
    std::chrono::milliseconds wait{1000};
};

}  // namespace crm::db
