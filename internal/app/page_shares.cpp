#include "internal/app/page_shares.hpp"

#include <utility>

namespace crm::handlers {

PageShares::Held::Held(PageShares& shares, std::int64_t account)
    : shares_(shares), account_(account), held_(shares.take(account)) {}

PageShares::Held::Held(Held&& other) noexcept
    : shares_(other.shares_), account_(other.account_), held_(std::exchange(other.held_, false)) {}

PageShares::Held::~Held() {
    if (held_) shares_.give(account_);
}

bool PageShares::take(std::int64_t account) {
    std::lock_guard lock(mu_);
    auto& n = held_[account];
    if (n >= perAccount_) return false;
    ++n;
    return true;
}

void PageShares::give(std::int64_t account) {
    std::lock_guard lock(mu_);
    if (--held_[account] == 0) held_.erase(account);
}

}  // namespace crm::handlers
