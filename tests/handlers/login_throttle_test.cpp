#include "internal/handlers/login_throttle.hpp"

#include <gtest/gtest.h>

#include <string>

namespace crm::handlers {
namespace {

using std::chrono::seconds;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, EachBudgetRefusesOnceSpentAndRefills) {
    const auto t0 = Clock::now();
    LoginThrottle throttle({3, seconds(10)}, {5, seconds(4)});

    for (int i = 0; i < 3; ++i) EXPECT_FALSE(throttle.take("ann", "1.1.1.1", t0)) << i;
    EXPECT_EQ(throttle.take("ann", "1.1.1.1", t0), seconds(10));
    EXPECT_EQ(throttle.take("ann", "2.2.2.2", t0 + seconds(6)), seconds(4));
    EXPECT_FALSE(throttle.take("ann", "2.2.2.2", t0 + seconds(10)));

    // The address has 2 of its 5 left: other accounts from it get two more.
    EXPECT_FALSE(throttle.take("bob", "1.1.1.1", t0));
    EXPECT_FALSE(throttle.take("cy", "1.1.1.1", t0));
    EXPECT_EQ(throttle.take("dee", "1.1.1.1", t0), seconds(4));

    // An attempt given back is no failure.
    throttle.giveBack("cy", "1.1.1.1", t0);
    EXPECT_FALSE(throttle.take("dee", "1.1.1.1", t0));
}

TEST(LoginThrottle, KeysInDebtOutlastAFloodOfNewKeys) {
    const auto t0 = Clock::now();
    LoginThrottle throttle({2, seconds(60)}, {1000000, seconds(1)}, 10);
    EXPECT_FALSE(throttle.take("victim", "a", t0));
    EXPECT_FALSE(throttle.take("victim", "a", t0));
    for (int i = 0; i < 100; ++i) throttle.take("fresh" + std::to_string(i), "a", t0);
    EXPECT_TRUE(throttle.take("victim", "a", t0));
}

TEST(LoginThrottle, ClientKeyIsTheAddressOrItsSlash64) {
    const struct {
        std::string remote, want;
    } cases[] = {
        {"127.0.0.1:5678", "127.0.0.1"},
        {"[::1]:80", "::/64"},
        {"[2001:db8:1:2:3:4:5:6]:443", "2001:db8:1:2::/64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(clientKey(c.remote), c.want);
    }
}

}  // namespace
}  // namespace crm::handlers
