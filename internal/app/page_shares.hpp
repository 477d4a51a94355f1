#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace crm::handlers {

// Pages of one account built or sent at once on the page pool whose size or
// cost grows with its data (wide lists, reports, exports, the feed, the
// agenda, a customer's history), at most.
inline constexpr std::size_t kWidePagesPerAccount = 2;

// The page pool's places per account: a page that grows with the data holds
// one while it is built and sent, so that one account's slow readers never
// hold the threads another account's pages need (the pool has more threads
// than one account's places). Safe from every thread.
class PageShares {
public:
    explicit PageShares(std::size_t perAccount) : perAccount_(perAccount) {}
    PageShares(const PageShares&) = delete;
    PageShares& operator=(const PageShares&) = delete;

    // A place of the account, given back when destroyed; it holds none when
    // the account had none left.
    class Held {
    public:
        Held(PageShares& shares, std::int64_t account);
        ~Held();
        Held(Held&& other) noexcept;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;

        explicit operator bool() const { return held_; }

    private:
        PageShares& shares_;
        std::int64_t account_;
        bool held_;
    };

private:
    bool take(std::int64_t account);
    void give(std::int64_t account);

    const std::size_t perAccount_;
    std::mutex mu_;
    std::map<std::int64_t, std::size_t> held_;
};

}  // namespace crm::handlers
