#pragma once

#include <atomic>
#include <cstdint>

namespace crm::web {

// The request body bytes that all connections hold at once, kept under a
// bound: a crowd of clients that each send most of a large body and then
// stall cannot make the server hold more than the bound between them.
class BodyBudget {
public:
    explicit BodyBudget(std::uint64_t bound) : bound_(bound) {}
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes `n` bytes; false, taking nothing, when they would pass the bound.
    bool take(std::uint64_t n);

    // Gives back bytes taken earlier.
    void give(std::uint64_t n) { held_.fetch_sub(n, std::memory_order_relaxed); }

    std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }

private:
    const std::uint64_t bound_;
    std::atomic<std::uint64_t> held_{0};
};

}  // namespace crm::web
