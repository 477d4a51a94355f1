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
    // How many transactions of grouped writes may commit at once, each
    // taking the writes that queued while the others committed, every one in
    // a savepoint of its own; 0 commits each write by itself.
    std::size_t writeGroups = 0;
};

}  // namespace crm::db
