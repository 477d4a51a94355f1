// Series, packages and PIX settings keep the same contract on every engine:
// a series made and changed in one unit, a package's sessions never below
// none even when two units take the last one at once, and each account
// reaching only its own rows.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class RegularsContract : public StoreContract<Engine> {
protected:
    std::int64_t service(std::int64_t clientID, const std::string& name) {
        Service s;
        s.ClientID = clientID;
        s.Name = name;
        s.Price = 50;
        s.Duration = "30";
        s.CreatedAt = this->kNow;
        return this->create(s);
    }

    std::int64_t appointment(std::int64_t clientID, std::int64_t customerID, std::int64_t serviceID,
                             const std::string& date, const std::string& time = "10:00") {
        Schedule s;
        s.ClientID = clientID;
        s.CustomerID = customerID;
        s.ServiceID = serviceID;
        s.PlanDate = date;
        s.Time = time;
        s.Status = "pending";
        s.CreatedAt = this->kNow;
        return this->create(s);
    }

    std::int64_t sell(std::int64_t accountID, std::int64_t customerID, std::int64_t serviceID,
                      std::int64_t sessions, const std::string& expires = "") {
        NewPackage p{customerID, serviceID, sessions,     300,
                     expires,    false,     "2027-01-04", this->kNow};
        const auto made = this->store().packages().sell(accountID, p);
        EXPECT_TRUE(made) << made.error().text;
        return made ? *made : 0;
    }

    std::int64_t used(std::int64_t accountID, std::int64_t customerID, std::int64_t packageID) {
        const auto packages = this->store().packages().ofCustomer(accountID, customerID);
        EXPECT_TRUE(packages);
        for (const Package& p : *packages) {
            if (p.packageID == packageID) return p.used;
        }
        ADD_FAILURE() << "no package " << packageID;
        return -1;
    }

    std::vector<std::string> days(std::int64_t accountID, std::int64_t seriesID) {
        std::vector<std::string> out;
        const auto occurrences = this->store().series().occurrences(accountID, seriesID);
        EXPECT_TRUE(occurrences);
        for (const SeriesAppointment& a : *occurrences) {
            out.push_back(a.planDate + " " + a.time + " " + a.status);
        }
        return out;
    }
};
TYPED_TEST_SUITE(RegularsContract, Engines, EngineNames);

TYPED_TEST(RegularsContract, SessionsUsedReturnedAndExpired) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Studio");
    const std::int64_t ana = this->customer(client, "Ana");
    const std::int64_t pilates = this->service(client, "Pilates");
    const std::int64_t massage = this->service(client, "Massage");
    auto& packages = this->store().packages();

    const std::int64_t old = this->sell(a, ana, pilates, 1, "2027-01-31");
    const std::int64_t fresh = this->sell(a, ana, pilates, 2);
    const auto sold = packages.ofCustomer(a, ana);
    ASSERT_TRUE(sold);
    ASSERT_EQ(sold->size(), 2u);
    EXPECT_EQ((*sold)[0].packageID, old);
    EXPECT_EQ((*sold)[0].priceCents, 30000);
    EXPECT_EQ((*sold)[0].expires, "2027-01-31");
    EXPECT_EQ((*sold)[1].expires, "");
    EXPECT_FALSE((*sold)[0].paid);
    // Its payment is the customer's, owed.
    const auto payment = this->store().pix().payment(a, (*sold)[0].paymentID);
    ASSERT_TRUE(payment) << payment.error().text;
    EXPECT_EQ(payment->cents, 30000);
    EXPECT_EQ(payment->customerID, ana);
    EXPECT_FALSE(payment->paid);
    EXPECT_EQ(payment->day, "2027-01-04");

    // The oldest package first, while it has not expired on the day.
    const std::int64_t first = this->appointment(client, ana, pilates, "2027-02-01");
    auto use = packages.setStatus(a, first, "done", "2027-02-01", this->kNow);
    ASSERT_TRUE(use) << use.error().text;
    EXPECT_EQ(use->usedFrom, fresh);
    const std::int64_t second = this->appointment(client, ana, pilates, "2027-01-20");
    EXPECT_EQ(packages.setStatus(a, second, "done", "2027-01-20", this->kNow)->usedFrom, old);
    // Marked done again: nothing more is taken.
    EXPECT_EQ(packages.setStatus(a, second, "done", "2027-01-20", this->kNow)->usedFrom, 0);
    EXPECT_EQ(this->used(a, ana, old), 1);
    EXPECT_EQ(this->used(a, ana, fresh), 1);

    // Another service takes none; status back gives it back, once.
    const std::int64_t other = this->appointment(client, ana, massage, "2027-01-20");
    EXPECT_EQ(packages.setStatus(a, other, "done", "2027-01-20", this->kNow)->usedFrom, 0);
    EXPECT_EQ(packages.setStatus(a, second, "confirmed", "2027-01-20", this->kNow)->returnedTo,
              old);
    EXPECT_EQ(packages.setStatus(a, second, "pending", "2027-01-20", this->kNow)->returnedTo, 0);
    EXPECT_EQ(this->used(a, ana, old), 0);

    // Used up: the appointment is owed as usual, and nothing goes below none.
    const std::int64_t third = this->appointment(client, ana, pilates, "2027-02-08");
    EXPECT_EQ(packages.setStatus(a, third, "done", "2027-02-08", this->kNow)->usedFrom, fresh);
    const std::int64_t fourth = this->appointment(client, ana, pilates, "2027-02-15");
    EXPECT_EQ(packages.setStatus(a, fourth, "done", "2027-02-15", this->kNow)->usedFrom, 0);
    EXPECT_EQ(this->used(a, ana, fresh), 2);
    EXPECT_EQ(this->used(a, ana, old), 0);  // expired by then

    const auto marks = packages.marks(a, 0, "2027-02-01", "2027-02-28");
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 2u);
    EXPECT_EQ((*marks)[0].packageID, fresh);
    EXPECT_EQ((*marks)[0].used, 2);
    EXPECT_EQ((*marks)[0].sessions, 2);

    const auto period = packages.period(a, 0, "2027-01-01", "2027-01-31");
    ASSERT_TRUE(period) << period.error().text;
    EXPECT_EQ(period->sold, 2);
    EXPECT_EQ(period->soldCents, 60000);
    EXPECT_EQ(period->sessionsUsed, 0);
    EXPECT_EQ(packages.period(a, 0, "2027-02-01", "2027-02-28")->sessionsUsed, 2);

    // Another account sees and changes none of it.
    EXPECT_TRUE(packages.ofCustomer(b, ana)->empty());
    EXPECT_EQ(packages.setStatus(b, third, "pending", "2027-02-08", this->kNow).error().text,
              kNoRowsText);
    EXPECT_EQ(this->used(a, ana, fresh), 2);
    EXPECT_EQ(
        packages.sell(b, {ana, pilates, 5, 10, "", true, "2027-01-04", this->kNow}).error().text,
        kNoRowsText);
    EXPECT_TRUE(packages.marks(b, 0, "2027-01-01", "2027-12-31")->empty());
    EXPECT_EQ(packages.period(b, 0, "2027-01-01", "2027-12-31")->sold, 0);
}

TYPED_TEST(RegularsContract, ServiceOfAnotherBusinessSellsNothing) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t client = this->client(a, "Studio");
    const std::int64_t second = this->client(a, "Second");
    const std::int64_t ana = this->customer(client, "Ana");
    const std::int64_t elsewhere = this->service(second, "Elsewhere");
    const auto made = this->store().packages().sell(
        a, {ana, elsewhere, 5, 10, "", true, "2027-01-04", this->kNow});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text, kServiceOfAnotherClient);
    EXPECT_TRUE(this->store().packages().ofCustomer(a, ana)->empty());
    const auto owed = this->store().pix().unpaidWithKey(a, 0);
    ASSERT_TRUE(owed);
    EXPECT_TRUE(owed->empty());
}

// Two appointments marked done at once with one session left: exactly one
// takes it, in every round.
TYPED_TEST(RegularsContract, TwoAtOnceTakeTheLastSessionOnce) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t client = this->client(a, "Studio");
    const std::int64_t ana = this->customer(client, "Ana");
    const std::int64_t pilates = this->service(client, "Pilates");
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t package = this->sell(a, ana, pilates, 1);
        const std::int64_t one = this->appointment(client, ana, pilates, "2027-03-01");
        const std::int64_t two = this->appointment(client, ana, pilates, "2027-03-01");
        std::latch start(2);
        SessionUse uses[2];
        Err errors[2];
        const auto mark = [&](int i, std::int64_t id) {
            start.arrive_and_wait();
            auto use = this->store().packages().setStatus(a, id, "done", "2027-03-01", this->kNow);
            if (use) {
                uses[i] = *use;
            } else {
                errors[i] = use.error();
            }
        };
        std::thread first(mark, 0, one);
        std::thread second(mark, 1, two);
        first.join();
        second.join();
        ASSERT_FALSE(errors[0]) << errors[0]->text;
        ASSERT_FALSE(errors[1]) << errors[1]->text;
        EXPECT_EQ((uses[0].usedFrom == package) + (uses[1].usedFrom == package), 1);
        EXPECT_EQ(this->used(a, ana, package), 1);
    }
}

TYPED_TEST(RegularsContract, SeriesMadeChangedAndScoped) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Studio");
    const std::int64_t ana = this->customer(client, "Ana");
    const std::int64_t pilates = this->service(client, "Pilates");
    const std::int64_t origin = this->appointment(client, ana, pilates, "2027-01-01", "09:30");
    auto& series = this->store().series();

    NewSeries made{origin, "weekly", 1, {"2027-01-08", "2027-01-15", "2027-01-22"}, this->kNow};
    EXPECT_EQ(series.create(b, made).error().text, kNoRowsText);
    const auto id = series.create(a, made);
    ASSERT_TRUE(id) << id.error().text;
    EXPECT_EQ(series.create(a, made).error().text, kAlreadyInSeries);
    EXPECT_EQ(this->days(a, *id),
              (std::vector<std::string>{"2027-01-01 09:30 pending", "2027-01-08 09:30 pending",
                                        "2027-01-15 09:30 pending", "2027-01-22 09:30 pending"}));
    EXPECT_TRUE(series.occurrences(b, *id)->empty());
    const auto all = *series.occurrences(a, *id);
    EXPECT_EQ(all[2].occurrence, 3);
    EXPECT_EQ(all[2].customerID, ana);
    EXPECT_EQ(all[2].serviceName, "Pilates");

    const auto marks = series.marks(a, client, "2027-01-08", "2027-01-15");
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 2u);
    EXPECT_EQ((*marks)[0].occurrences, 4);
    EXPECT_TRUE(series.marks(b, 0, "2027-01-01", "2027-12-31")->empty());

    // The client's appointments on the days asked about, but the one left out.
    this->appointment(client, this->customer(client, "Bia"), pilates, "2027-01-15", "09:30");
    const auto taken = series.onDays(a, client, {"2027-01-01", "2027-01-15"}, origin);
    ASSERT_TRUE(taken);
    ASSERT_EQ(taken->size(), 2u);  // Bia's, and the series' own third
    EXPECT_EQ((*taken)[0].planDate, "2027-01-15");

    // This one: the second moves to 10:00.
    SeriesChange change{SeriesScope::One, false, "10:00", {}};
    EXPECT_EQ(series.change(a, all[1].scheduleID, change)->changed, 1);
    // The first is done; this and the following, from the first, move a day
    // later and to 11:00, but the done one stays.
    ASSERT_TRUE(this->store().packages().setStatus(a, origin, "done", "2027-01-01", this->kNow));
    change = {SeriesScope::Following,
              false,
              "11:00",
              {{all[2].scheduleID, "2027-01-16"}, {all[3].scheduleID, "2027-01-23"}}};
    const auto moved = series.change(a, all[2].scheduleID, change);
    ASSERT_TRUE(moved) << moved.error().text;
    EXPECT_EQ(moved->changed, 2);
    EXPECT_EQ(moved->leftDone, 0);
    EXPECT_EQ(this->days(a, *id),
              (std::vector<std::string>{"2027-01-01 09:30 done", "2027-01-08 10:00 pending",
                                        "2027-01-16 11:00 pending", "2027-01-23 11:00 pending"}));
    // All: cancelled but the done one.
    const auto cancelled = series.change(a, all[3].scheduleID, {SeriesScope::All, true, "", {}});
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->changed, 3);
    EXPECT_EQ(cancelled->leftDone, 1);
    EXPECT_EQ(this->days(a, *id), (std::vector<std::string>{
                                      "2027-01-01 09:30 done", "2027-01-08 10:00 cancelled",
                                      "2027-01-16 11:00 cancelled", "2027-01-23 11:00 cancelled"}));
    EXPECT_EQ(series.change(b, all[3].scheduleID, {SeriesScope::All, true, "", {}}).error().text,
              kNoRowsText);
    const std::int64_t alone = this->appointment(client, ana, pilates, "2027-05-01");
    EXPECT_EQ(series.change(a, alone, {SeriesScope::All, true, "", {}}).error().text, kNoRowsText);
}

TYPED_TEST(RegularsContract, PixSettingsPerClientAndErasedWithIt) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t client = this->client(a, "Studio");
    const std::int64_t keyless = this->client(a, "Another");
    auto& pix = this->store().pix();
    const PixSettings settings{client, "", "+5511987654321", "phone", "STUDIO", "RECIFE"};
    EXPECT_EQ(pix.save(b, settings, this->kNow)->text, kNoRowsText);
    ASSERT_FALSE(pix.save(a, settings, this->kNow));
    ASSERT_FALSE(
        pix.save(a, {client, "", "+5511987654321", "phone", "STUDIO 2", "RECIFE"}, this->kNow));
    const auto listed = pix.settings(a, 10);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);  // with the client the sign-up made
    for (const PixSettings& s : *listed) {
        EXPECT_EQ(s.key, s.clientID == client ? "+5511987654321" : "");
        if (s.clientID == client) {
            EXPECT_EQ(s.merchantName, "STUDIO 2");
        }
    }
    EXPECT_TRUE(pix.settings(b, 10)->size() == 1u);

    // A package and a series of the client go with it, and its settings.
    const std::int64_t ana = this->customer(client, "Ana");
    const std::int64_t pilates = this->service(client, "Pilates");
    const std::int64_t package = this->sell(a, ana, pilates, 3);
    const std::int64_t origin = this->appointment(client, ana, pilates, "2027-01-01");
    ASSERT_TRUE(this->store().packages().setStatus(a, origin, "done", "2027-01-01", this->kNow));
    ASSERT_TRUE(
        this->store().series().create(a, {origin, "weekly", 2, {"2027-01-15"}, this->kNow}));
    const auto owed = pix.unpaidWithKey(a, 0);
    ASSERT_TRUE(owed);
    ASSERT_EQ(owed->size(), 1u);
    EXPECT_EQ((*owed)[0].payee.merchantCity, "RECIFE");
    EXPECT_TRUE(pix.unpaidWithKey(a, keyless)->empty());
    EXPECT_GT(package, 0);

    ASSERT_FALSE(this->store().erasure().deleteClient(a, client));
    EXPECT_EQ(pix.settings(a, 10)->size(), 2u);
    const auto left = pix.settings(a, 10);
    for (const PixSettings& s : *left) EXPECT_EQ(s.key, "");
    EXPECT_TRUE(this->store().packages().ofCustomer(a, ana)->empty());
    EXPECT_TRUE(this->store().series().marks(a, 0, "2027-01-01", "2027-12-31")->empty());
    ASSERT_FALSE(pix.save(a, {keyless, "", "+5511987654321", "phone", "X", "Y"}, this->kNow));
    ASSERT_FALSE(this->store().erasure().closeAccount(a));
    ASSERT_FALSE(this->store().erasure().purgeAccount(a));
    EXPECT_TRUE(pix.settings(a, 10)->empty());
}

}  // namespace
}  // namespace crm::db::contract
