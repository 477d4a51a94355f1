#include "internal/web/body_budget.hpp"

namespace crm::web {

bool BodyBudget::take(std::uint64_t n) {
    std::uint64_t held = held_.load(std::memory_order_relaxed);
    do {
        if (n > bound_ || held > bound_ - n) return false;
    } while (!held_.compare_exchange_weak(held, held + n, std::memory_order_relaxed));
    return true;
}

}  // namespace crm::web
