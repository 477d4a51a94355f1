// The settings and erasure stores keep the same contract on every engine.

#include <gtest/gtest.h>

#include <string>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class SettingsContract : public StoreContract<Engine> {};
TYPED_TEST_SUITE(SettingsContract, Engines, EngineNames);

TYPED_TEST(SettingsContract, SavedSettingsReadBackAndKeepTheFeed) {
    const std::int64_t id = this->signUp("a@example.com");
    auto& settings = this->store().settings();
    const auto unsaved = settings.settings(id);
    ASSERT_TRUE(unsaved) << unsaved.error().text;
    EXPECT_EQ(unsaved->timeZone, "");
    EXPECT_EQ(unsaved->feedToken, "");

    ASSERT_FALSE(settings.replaceFeedToken(id, "token-1", this->kNow));
    const AccountSettings saved{"America/Sao_Paulo", "BR", "Hi {name}", "Happy {name}", ""};
    ASSERT_FALSE(settings.save(id, saved, this->kNow));
    const auto read = settings.settings(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->timeZone, "America/Sao_Paulo");
    EXPECT_EQ(read->countryCode, "BR");
    EXPECT_EQ(read->reminderTemplate, "Hi {name}");
    EXPECT_EQ(read->birthdayTemplate, "Happy {name}");
    EXPECT_EQ(read->feedToken, "token-1");  // saving the page leaves the feed alone

    EXPECT_EQ(*settings.accountOfFeed("token-1"), id);
    ASSERT_FALSE(settings.replaceFeedToken(id, "token-2", this->kNow));
    EXPECT_EQ(settings.accountOfFeed("token-1").error().text, kNoRowsText);
    EXPECT_EQ(*settings.accountOfFeed("token-2"), id);
    EXPECT_EQ(settings.settings(id)->timeZone, "America/Sao_Paulo");
}

template <class Engine>
class ErasureContract : public StoreContract<Engine> {};
TYPED_TEST_SUITE(ErasureContract, Engines, EngineNames);

TYPED_TEST(ErasureContract, EraseCustomerBlanksOnlyTheAccountsOwn) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t customer = this->customer(this->client(a, "Salon"), "Maria");
    auto& erasure = this->store().erasure();

    EXPECT_EQ(erasure.eraseCustomer(b, customer)->text, kNoRowsText);
    EXPECT_EQ(this->store().template records<Customer>().get(a, customer)->Name, "Maria");

    ASSERT_FALSE(erasure.eraseCustomer(a, customer));
    const auto erased = this->store().template records<Customer>().get(a, customer);
    ASSERT_TRUE(erased);
    EXPECT_EQ(erased->Name, "Erased customer " + std::to_string(customer));
    EXPECT_EQ(erased->Phone, "");
}

TYPED_TEST(ErasureContract, DeleteClientTakesItsRecordsAndIgnoresOtherAccounts) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Salon");
    const std::int64_t customer = this->customer(client, "Maria");
    auto& erasure = this->store().erasure();

    EXPECT_FALSE(erasure.deleteClient(b, client));
    EXPECT_TRUE(this->store().template records<Client>().get(a, client));

    ASSERT_FALSE(erasure.deleteClient(a, client));
    EXPECT_EQ(this->store().template records<Client>().get(a, client).error().text, kNoRowsText);
    EXPECT_EQ(this->store().template records<Customer>().clientOf(customer).error().text,
              kNoRowsText);
    EXPECT_FALSE(erasure.deleteClient(a, client));  // gone already
}

TYPED_TEST(ErasureContract, CloseAccountLeavesNothingOfIt) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t customer = this->customer(this->client(a, "Salon"), "Maria");
    auto& erasure = this->store().erasure();
    EXPECT_EQ(*erasure.passwordHash(a), "hash-a@example.com");

    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t other = this->client(a, "Other");
    ASSERT_FALSE(this->store().settings().replaceFeedToken(a, "token-a", this->kNow));
    // Past one slice of the purge, and then some.
    for (std::int64_t i = 0; i < 2 * kPurgeSlice + 1; ++i) {
        this->customer(i % 2 == 0 ? salon : other, "Customer " + std::to_string(i));
    }
    auto records = this->store().template records<Customer>();

    ASSERT_FALSE(erasure.closeAccount(a));
    EXPECT_EQ(erasure.passwordHash(a).error().text, kNoRowsText);
    EXPECT_EQ(this->store().accounts().credentials("a@example.com").error().text, kNoRowsText);
    EXPECT_FALSE(this->store().sessions().accountOf("session-a@example.com", this->kNow));
    EXPECT_EQ(this->store().settings().accountOfFeed("token-a").error().text, kNoRowsText);
    // Nothing more can be stored for it.
    Client late{0, a, "Late", "", "", "", "", this->kNow};
    EXPECT_EQ(this->store().template records<Client>().create(late)->text, kOwnerGoneText);
    Customer lateCustomer{0, salon, "Late", "", "", "", this->kNow};
    EXPECT_EQ(records.create(lateCustomer)->text, kOwnerGoneText);

    // What it owned goes with the purge, or a later sweep of what is left.
    EXPECT_TRUE(records.clientOf(customer));
    ASSERT_FALSE(erasure.purgeAccount(a));
    EXPECT_EQ(records.clientOf(customer).error().text, kNoRowsText);
    EXPECT_EQ(this->store().template records<Client>().list({.accountID = a}, {})->size(), 0U);
    EXPECT_EQ(*erasure.purgeClosedAccounts(), 0);

    // The other account is untouched.
    EXPECT_EQ(this->store().accounts().credentials("b@example.com")->accountID, b);
    EXPECT_TRUE(this->store().sessions().accountOf("session-b@example.com", this->kNow));
}

TYPED_TEST(ErasureContract, ASweepFinishesAClosingStoppedPartWay) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t customer = this->customer(this->client(a, "Salon"), "Maria");
    const std::int64_t kept = this->customer(this->client(b, "Kept"), "Bia");
    auto& erasure = this->store().erasure();
    ASSERT_FALSE(erasure.closeAccount(a));
    auto records = this->store().template records<Customer>();
    EXPECT_EQ(*erasure.purgeClosedAccounts(), 1);
    EXPECT_EQ(records.clientOf(customer).error().text, kNoRowsText);
    EXPECT_TRUE(records.clientOf(kept));
    EXPECT_EQ(*erasure.purgeClosedAccounts(), 0);
}

}  // namespace
}  // namespace crm::db::contract
