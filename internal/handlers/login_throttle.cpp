#include "internal/handlers/login_throttle.hpp"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "internal/web/respond.hpp"

namespace crm::handlers {

LoginThrottle::LoginThrottle(LoginBudget perAccount, LoginBudget perAddress, std::size_t maxKeys)
    : accounts_(perAccount, maxKeys), addresses_(perAddress, maxKeys) {}

std::optional<std::chrono::seconds> LoginThrottle::take(std::string_view account,
                                                        std::string_view address,
                                                        Clock::time_point now) {
    std::lock_guard lock(mu_);
    Bucket& byAccount = accounts_.at(account, now);
    Bucket& byAddress = addresses_.at(address, now);
    if (byAccount.tokens >= 1 && byAddress.tokens >= 1) {
        byAccount.tokens -= 1;
        byAddress.tokens -= 1;
        return std::nullopt;
    }
    return std::max(accounts_.wait(byAccount), addresses_.wait(byAddress));
}

void LoginThrottle::giveBack(std::string_view account, std::string_view address,
                             Clock::time_point now) {
    std::lock_guard lock(mu_);
    for (auto [buckets, key] : {std::pair{&accounts_, account}, std::pair{&addresses_, address}}) {
        Bucket& bucket = buckets->at(key, now);
        bucket.tokens = std::min(buckets->budget().burst, bucket.tokens + 1);
    }
}

LoginThrottle::Bucket& LoginThrottle::Buckets::at(std::string_view key, Clock::time_point now) {
    auto it = buckets_.find(std::string(key));
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) prune(now);
        return buckets_.emplace(std::string(key), Bucket{budget_.burst, now}).first->second;
    }
    Bucket& bucket = it->second;
    const std::chrono::duration<double> elapsed = now - bucket.at;
    const double refilled = elapsed.count() / static_cast<double>(budget_.refill.count());
    bucket.tokens = std::min(budget_.burst, bucket.tokens + refilled);
    bucket.at = now;
    return bucket;
}

std::chrono::seconds LoginThrottle::Buckets::wait(const Bucket& bucket) const {
    const double missing = std::max(0.0, 1 - bucket.tokens);
    const auto seconds = std::ceil(missing * static_cast<double>(budget_.refill.count()));
    return std::chrono::seconds(std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds)));
}

// Keys whose budget is whole again hold nothing worth keeping. When there
// are still too many, those closest to whole go first: the keys in the
// deepest debt are the ones under attack.
void LoginThrottle::Buckets::prune(Clock::time_point now) {
    std::vector<std::pair<double, std::string>> kept;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const std::chrono::duration<double> elapsed = now - it->second.at;
        const double tokens =
            it->second.tokens + elapsed.count() / static_cast<double>(budget_.refill.count());
        if (tokens >= budget_.burst) {
            it = buckets_.erase(it);
        } else {
            kept.emplace_back(tokens, it->first);
            ++it;
        }
    }
    const std::size_t target = maxKeys_ - maxKeys_ / 10;
    if (buckets_.size() < maxKeys_ || kept.size() <= target) return;
    std::ranges::sort(kept, std::greater<>());
    for (std::size_t i = 0; i < kept.size() - target; ++i) buckets_.erase(kept[i].second);
}

std::string clientKey(std::string_view remoteAddr) {
    std::string_view host = remoteAddr.substr(0, remoteAddr.rfind(':'));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(std::string(host), ec);
    if (ec || !ip.is_v6()) return std::string(host);
    auto bytes = ip.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

web::Handler throttled(std::shared_ptr<LoginThrottle> throttle, web::Handler login) {
    return [throttle = std::move(throttle), login = std::move(login)](web::ResponseWriter& w,
                                                                      web::Request& r) {
        const std::string account(r.formValue("email"));
        const std::string address = clientKey(r.remoteAddr());
        if (const auto wait = throttle->take(account, address, LoginThrottle::Clock::now())) {
            w.header().set(web::http::field::retry_after, std::to_string(wait->count()));
            return web::error(w, 429, "Too many failed logins, try again later");
        }
        login(w, r);
        if (w.status() != 401) throttle->giveBack(account, address, LoginThrottle::Clock::now());
    };
}

}  // namespace crm::handlers
