#include "internal/web/request_metrics.hpp"

#include <fmt/format.h>

#include <chrono>

namespace crm::web {

std::size_t RequestMetrics::groupOf(std::string_view path) {
    if (path == "/") return 0;
    path.remove_prefix(1);
    const auto segment = path.substr(0, path.find('/'));
    for (std::size_t i = 1; i + 1 < kGroups.size(); ++i) {
        if (segment == kGroups[i]) return i;
    }
    return kGroups.size() - 1;
}

void RequestMetrics::record(std::string_view path, int status, std::uint64_t nanos) {
    // A handler that wrote nothing was answered 200.
    const int answered = status == 0 ? 200 : status;
    const auto statusClass = static_cast<std::size_t>(std::clamp(answered / 100, 1, 5) - 1);
    requests_[groupOf(path)][statusClass].fetch_add(1, std::memory_order_relaxed);
    std::size_t bucket = 0;
    const double seconds = static_cast<double>(nanos) / 1e9;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    latency_[bucket].fetch_add(1, std::memory_order_relaxed);
    latencyNanos_.fetch_add(nanos, std::memory_order_relaxed);
    if (answered == 429 && path == "/auth/login") {
        loginRefusals_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::string RequestMetrics::text() const {
    std::string out =
        "# HELP crm_http_requests_total Requests answered, by route group and status class.\n"
        "# TYPE crm_http_requests_total counter\n";
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
        for (std::size_t c = 0; c < 5; ++c) {
            const auto n = requests_[g][c].load(std::memory_order_relaxed);
            if (n == 0) continue;
            out += fmt::format("crm_http_requests_total{{group=\"{}\",status=\"{}xx\"}} {}\n",
                               kGroups[g], c + 1, n);
        }
    }
    out +=
        "# HELP crm_http_request_duration_seconds Time from routing to the answer.\n"
        "# TYPE crm_http_request_duration_seconds histogram\n";
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < latency_.size(); ++b) {
        cumulative += latency_[b].load(std::memory_order_relaxed);
        const std::string le = b < kBuckets.size() ? fmt::format("{}", kBuckets[b]) : "+Inf";
        out += fmt::format("crm_http_request_duration_seconds_bucket{{le=\"{}\"}} {}\n", le,
                           cumulative);
    }
    out += fmt::format("crm_http_request_duration_seconds_sum {}\n",
                       static_cast<double>(latencyNanos_.load()) / 1e9);
    out += fmt::format("crm_http_request_duration_seconds_count {}\n", cumulative);
    out += fmt::format(
        "# HELP crm_login_refusals_total Logins refused by the throttle (429).\n"
        "# TYPE crm_login_refusals_total counter\n"
        "crm_login_refusals_total {}\n",
        loginRefusals());
    return out;
}

Middleware measure(RequestMetrics& metrics) {
    return [&metrics](Handler next) -> Handler {
        return [&metrics, next = std::move(next)](ResponseWriter& w, Request& r) {
            const auto start = std::chrono::steady_clock::now();
            next(w, r);
            const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            metrics.record(r.path(), w.sentStatus(), static_cast<std::uint64_t>(nanos));
        };
    };
}

}  // namespace crm::web
