#pragma once

namespace crm::web {

// Where a route's handler runs, stated when the route is registered.
enum class RunsOn {
    // The connection's own I/O thread, whatever the store: work that never
    // reaches the store (a static file, a fixed form, the liveness check).
    io,
    // The connection's own I/O thread: work whose cost stays small whatever
    // the database holds (a form, a redirect, one record). It is never
    // preempted by another request, so it must never be slow. With a store
    // across a network (ServerThreads::storeOnLoop false) it runs on the
    // request threads instead (ServerThreads::requests): each of its
    // statements waits a round trip there, and a database server that
    // stalls, or a wait for a free connection, would stall the loop and
    // every connection on it.
    loop,
    // The page pool, off the I/O threads and at a lower priority: reading
    // work whose cost grows with the stored data or with the request (wide
    // windows or deep offsets of a list, reports, exports). Its page may be
    // sent in pieces as it is built.
    pool,
    // The write pool, at a lower priority: requests that change state, which
    // wait for a disk sync or hash a password.
    writes,
    // Threads of their own: the readiness check, which may wait a second for
    // the store, so that it never sits on a loop nor waits behind pages or
    // writes.
    probe,
};

}  // namespace crm::web
