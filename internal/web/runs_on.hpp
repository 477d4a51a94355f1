#pragma once

namespace crm::web {

// Where a route's handler runs, stated when the route is registered.
enum class RunsOn {
    // The connection's own I/O thread: work whose cost stays small whatever
    // the database holds (a form, a redirect, one record). It is never
    // preempted by another request, so it must never be slow. A server
    // whose store is reached over the network runs these on its request
    // pool instead (ServerThreads::requests): a round trip, or a wait for a
    // free connection, never holds an I/O thread.
    loop,
    // The connection's own I/O thread on any store: work that reads nothing
    // stored (a form, a script, a fixed answer).
    noStore,
    // The page pool, off the I/O threads and at a lower priority: reading
    // work whose cost grows with the stored data or with the request (wide
    // windows or deep offsets of a list, reports, exports). Its page may be
    // sent in pieces as it is built.
    pool,
    // The write pool, at a lower priority: requests that change state, which
    // wait for a disk sync or hash a password.
    writes,
};

}  // namespace crm::web
