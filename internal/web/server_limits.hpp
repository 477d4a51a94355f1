#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace crm::web {

// How long a client may take and how many may be connected at once. A
// connection that misses a deadline is closed; one over the bound is
// answered 503 and closed, so the connections already served keep going.
struct ServerLimits {
    // From a request's first byte (or the connection's start) to the end
    // of its header.
    std::chrono::milliseconds headerTimeout{std::chrono::seconds(20)};
    // A body must arrive at minBodyRate bytes a second on average, counted
    // after this grace period from the end of the header.
    std::chrono::milliseconds bodyGrace{std::chrono::seconds(10)};
    std::uint64_t minBodyRate = 1024;
    // From the end of the header to the end of the body, whatever the rate;
    // a body still arriving then is answered 408.
    std::chrono::milliseconds bodyTimeout{std::chrono::minutes(2)};
    // Request body bytes held at once by all connections together; the
    // request whose body would pass it is answered 503.
    std::uint64_t bodyBudget = std::uint64_t{256} << 20;
    // Answer bytes held at once by all connections together, written but
    // not yet taken by their clients; past it the connection holding the
    // most gives way (see ReplyBudget).
    std::uint64_t replyBudget = std::uint64_t{256} << 20;
    // Between the answer to one request and the first byte of the next.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // For writing one answer, or one piece (about a mebibyte) of an answer
    // sent as it is built.
    std::chrono::milliseconds writeTimeout{std::chrono::seconds(60)};
    // Open connections at most, counting those being refused.
    std::size_t maxConnections = 10000;
    // After SIGTERM or SIGINT, how long requests under way may take to
    // finish before the server stops regardless.
    std::chrono::milliseconds shutdownTimeout{std::chrono::seconds(10)};
};

// The command-line options that set the limits, for the usage text.
// A duration written as a whole number above 0 and its unit: "500ms",
// "20s", "2m".
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

inline constexpr std::string_view kServerLimitsUsage =
    "  --header-timeout DURATION  time to send a request header (default 20s)\n"
    "  --body-grace DURATION      time before the body rate counts (default 10s)\n"
    "  --min-body-rate BYTES      least average body bytes a second (default 1024)\n"
    "  --body-timeout DURATION    time to send a request body (default 2m)\n"
    "  --body-memory BYTES        body bytes held for all clients at once (default 268435456)\n"
    "  --reply-memory BYTES      unsent reply bytes held for all clients at once\n"
    "                             (default 268435456)\n"
    "  --idle-timeout DURATION    keep-alive wait for the next request (default 60s)\n"
    "  --write-timeout DURATION   time to send one answer or piece (default 60s)\n"
    "  --max-connections N        open connections at most (default 10000)\n"
    "  --shutdown-timeout DURATION  time for requests under way to finish once\n"
    "                             SIGTERM or SIGINT comes (default 10s)\n";

// Whether `flag` ("--idle-timeout" or "--idle-timeout=5s") names a limit;
// returns the name without a value.
std::optional<std::string_view> serverLimitFlag(std::string_view flag);

// Sets the limit named `name` from `value` (a duration such as "500ms",
// "20s" or "2m"; a whole number for the others). Fails when the value does
// not parse or is not positive.
base::Err setServerLimit(ServerLimits& limits, std::string_view name, std::string_view value);

}  // namespace crm::web
