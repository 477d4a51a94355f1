// The account and session stores keep the same contract on every engine.

#include <gtest/gtest.h>

#include <string>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class AccountContract : public StoreContract<Engine> {};
TYPED_TEST_SUITE(AccountContract, Engines, EngineNames);

TYPED_TEST(AccountContract, SignUpStoresAccountFirstClientAndSession) {
    auto& accounts = this->store().accounts();
    EXPECT_FALSE(*accounts.anyAccount());
    const std::int64_t id = this->signUp("a@example.com");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(*accounts.anyAccount());
    const auto found = accounts.credentials("a@example.com");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->passwordHash, "hash-a@example.com");
    const auto profile = accounts.profile(id);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name, "Shop a@example.com");
    EXPECT_EQ(profile->email, "a@example.com");

    const auto clients = this->store().agenda().clients(id, 10);
    ASSERT_TRUE(clients);
    ASSERT_EQ(clients->size(), 1u);
    EXPECT_EQ((*clients)[0].name, "Shop a@example.com");

    const auto owner = this->store().sessions().accountOf("session-a@example.com", this->kNow);
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, id);

    EXPECT_EQ(accounts.credentials("nobody@example.com").error().text, kNoRowsText);
    EXPECT_EQ(accounts.profile(id + 1000).error().text, kNoRowsText);
}

TYPED_TEST(AccountContract, SignUpOfTakenAddressStoresNothing) {
    const std::int64_t id = this->signUp("a@example.com");
    const NewAccount again{"a@example.com", "Other", "other-hash", this->kNow};
    const auto failed =
        this->store().accounts().signUp(again, NewSession{"second-session", 0, this->kNow + 86400});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, SignUpStep::Account);
    EXPECT_EQ(failed->error.fault, Fault::Taken);
    EXPECT_EQ(this->store().sessions().accountOf("second-session", this->kNow).error().text,
              kNoRowsText);
    EXPECT_EQ(this->store().accounts().credentials("a@example.com")->accountID, id);
}

TYPED_TEST(AccountContract, NewPasswordEndsEveryOtherSession) {
    const std::int64_t id = this->signUp("a@example.com");
    auto& sessions = this->store().sessions();
    ASSERT_FALSE(
        sessions.create(NewSession{"other", id, this->kNow + 86400}, "hash-a@example.com"));

    AccountChange change;
    change.name = "Renamed";
    change.passwordHash = "new-hash";
    change.keepSession = "session-a@example.com";
    ASSERT_FALSE(this->store().accounts().update(id, change));

    EXPECT_EQ(this->store().accounts().profile(id)->name, "Renamed");
    EXPECT_EQ(this->store().accounts().credentials("a@example.com")->passwordHash, "new-hash");
    EXPECT_TRUE(sessions.accountOf("session-a@example.com", this->kNow));
    EXPECT_EQ(sessions.accountOf("other", this->kNow).error().text, kNoRowsText);

    // A login that checked the old hash stores nothing.
    EXPECT_EQ(
        sessions.create(NewSession{"late", id, this->kNow + 86400}, "hash-a@example.com")->text,
        kNoRowsText);
    EXPECT_FALSE(sessions.accountOf("late", this->kNow));
}

TYPED_TEST(AccountContract, SessionsEndAtTheirTimeAndOnRemoval) {
    const std::int64_t id = this->signUp("a@example.com");
    auto& sessions = this->store().sessions();
    const struct {
        const char* id;
        std::int64_t expires;
    } made[] = {{"s100", 100}, {"s200", 200}, {"s300", 300}};
    for (const auto& m : made) {
        ASSERT_FALSE(sessions.create(NewSession{m.id, id, m.expires}, "hash-a@example.com"));
    }
    EXPECT_TRUE(sessions.accountOf("s200", 199));
    EXPECT_EQ(sessions.accountOf("s200", 200).error().text, kNoRowsText);

    // At most `limit` a round; the account's live session stays.
    const auto first = sessions.removeExpired(250, 1);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, 1);
    const auto second = sessions.removeExpired(250, 10);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 1);
    EXPECT_EQ(*sessions.removeExpired(250, 10), 0);
    EXPECT_TRUE(sessions.accountOf("s300", 250));

    EXPECT_FALSE(sessions.remove("s300"));
    EXPECT_FALSE(sessions.accountOf("s300", 250));
    EXPECT_FALSE(sessions.remove("never-made"));
}

TYPED_TEST(AccountContract, AnAccountKeepsItsNewestSessions) {
    const std::int64_t id = this->signUp("a@example.com");
    auto& sessions = this->store().sessions();
    // All expire at once: the order they were made in decides.
    const std::int64_t expires = this->kNow + 3600;
    for (std::int64_t i = 0; i < kMaxSessionsPerAccount; ++i) {
        ASSERT_FALSE(sessions.create(NewSession{"s" + std::to_string(i), id, expires},
                                     "hash-a@example.com"));
    }
    // The sign-up's session ends a day later, so it is the newest and stays.
    EXPECT_TRUE(sessions.accountOf("session-a@example.com", this->kNow));
    EXPECT_FALSE(sessions.accountOf("s0", this->kNow));
    EXPECT_TRUE(sessions.accountOf("s1", this->kNow));
    EXPECT_TRUE(sessions.accountOf("s" + std::to_string(kMaxSessionsPerAccount - 1), this->kNow));
}

}  // namespace
}  // namespace crm::db::contract
