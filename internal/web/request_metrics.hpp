#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/web/router.hpp"

namespace crm::web {

// Counts of the requests served, for the Prometheus text on the metrics
// listener: by route group (the first path segment) and status class, and
// a histogram of the time from routing to answer. Lock-free: every request
// adds to a few atomics.
class RequestMetrics {
public:
    // The route groups counted apart; anything else is "other".
    static constexpr std::array<std::string_view, 13> kGroups = {
        "dashboard", "auth",    "clients", "customers", "services", "scheduling", "payments",
        "questions", "answers", "static",  "healthz",   "readyz",   "other"};
    // Upper bounds of the latency buckets, in seconds.
    static constexpr std::array<double, 11> kBuckets = {0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,   1,    2.5,   10};

    void record(std::string_view path, int status, std::uint64_t nanos);

    // Counted 429 answers to logins: the throttle's refusals.
    std::uint64_t loginRefusals() const { return loginRefusals_.load(); }

    // The counters in Prometheus text format (version 0.0.4).
    std::string text() const;

private:
    static std::size_t groupOf(std::string_view path);

    std::array<std::array<std::atomic<std::uint64_t>, 5>, kGroups.size()> requests_{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> latency_{};
    std::atomic<std::uint64_t> latencyNanos_{0};
    std::atomic<std::uint64_t> loginRefusals_{0};
};

// Records every request that passes through it in `metrics`, which must
// outlive the router.
Middleware measure(RequestMetrics& metrics);

}  // namespace crm::web
