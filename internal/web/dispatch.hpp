#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <functional>

#include "internal/web/body_budget.hpp"
#include "internal/web/live_connections.hpp"
#include "internal/web/reply_budget.hpp"
#include "internal/web/request_share.hpp"
#include "internal/web/router.hpp"
#include "internal/web/server_limits.hpp"

namespace crm::web {

// What every connection of a server shares: the routes with their handler,
// the pools that run requests off the I/O loops, the limits and the counts
// kept across connections.
//
// A request runs where its route says, decided once before any handler
// runs: on its connection's loop (or the request pool, see RunsOn::loop), on
// the page pool (with a sink, so a large page goes out in pieces as it is
// built) or on the write pool. Nothing is
// tried in one place and run again in another.
struct Dispatch {
    Dispatch(const Router& router, boost::asio::io_context& writePool,
             boost::asio::io_context& pagePool, boost::asio::io_context& probePool,
             boost::asio::io_context* loopPool, const ServerLimits& serverLimits)
        : routes(router),
          handler(router.handler()),
          writes(writePool),
          pages(pagePool),
          probes(probePool),
          requests(loopPool),
          limits(serverLimits),
          bodies(serverLimits.bodyBudget),
          anonymousBodies(anonymousBodyShare(serverLimits.bodyBudget)),
          replies(serverLimits.replyBudget) {}

    // The pool that runs the requests placed `where`; null for the loop.
    boost::asio::io_context* pool(RunsOn where) const {
        switch (where) {
            case RunsOn::io:
                return nullptr;
            case RunsOn::loop:
                return requests;
            case RunsOn::pool:
                return &pages;
            case RunsOn::writes:
                return &writes;
            case RunsOn::probe:
                return &probes;
        }
        return nullptr;
    }

    const Router& routes;
    const Handler handler;
    boost::asio::io_context& writes;
    boost::asio::io_context& pages;
    boost::asio::io_context& probes;
    // Where the requests placed on the loop run when not there (see
    // RunsOn::loop); null when they do.
    boost::asio::io_context* const requests;
    const ServerLimits& limits;
    std::atomic<std::size_t> open{0};  // connections, refused ones included
    BodyBudget bodies;
    // The part of `bodies` that requests without a session may hold past
    // their first kAnonymousFreeBodyBytes, and how many such requests are
    // past their header now: strangers never hold what signed-in users need.
    BodyBudget anonymousBodies;
    std::atomic<std::size_t> anonymousRequests{0};
    ReplyBudget replies;
    // Set once the server stops: every answer closes its connection, and
    // connections waiting for a request are closed.
    std::atomic<bool> stopping{false};
    LiveConnections live;
    // Called, while stopping, whenever a connection has ended.
    std::function<void()> ended;
};

}  // namespace crm::web
