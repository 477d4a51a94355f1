// The report store keeps the same contract on every engine: a period's
// money by day or month, by method, service and client, what is owed, the
// appointments' statuses, the customers who joined, paid most or have not
// come back, each kept to the account and, when set, to one client.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

constexpr std::int64_t kMarchFirst = 1772323200;  // 2026-03-01T00:00:00Z
constexpr std::int64_t kAprilFirst = 1775001600;  // 2026-04-01T00:00:00Z

using Amounts = std::vector<std::tuple<std::string, std::int64_t, std::int64_t>>;

Amounts amounts(const std::vector<Amount>& in) {
    Amounts out;
    for (const Amount& a : in) out.emplace_back(a.label, a.cents, a.count);
    return out;
}

std::vector<std::int64_t> customers(const std::vector<CustomerLine>& lines) {
    std::vector<std::int64_t> out;
    for (const CustomerLine& l : lines) out.push_back(l.customerID);
    return out;
}

template <class Engine>
class ReportContract : public StoreContract<Engine> {
protected:
    // March 2026 of account a: two businesses, Ana (who joined in March) and
    // Bia (before it); another account's rows beside them.
    void SetUp() override {
        StoreContract<Engine>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        a_ = this->signUp("a@example.com");
        const std::int64_t b = this->signUp("b@example.com");
        salon_ = this->client(a_, "Salon");
        spa_ = this->client(a_, "Spa");
        Customer ana;
        ana.ClientID = salon_;
        ana.Name = "Ana";
        ana.Phone = "555-Ana";
        ana.CreatedAt = kMarchFirst + 3 * 86400 + 9 * 3600;  // 2026-03-04T09:00Z
        ana_ = this->create(ana);
        bia_ = this->customer(spa_, "Bia");

        Service cut;
        cut.ClientID = salon_;
        cut.Name = "Cut";
        cut.CreatedAt = this->kNow;
        const std::int64_t service = this->create(cut);
        const std::int64_t visit = appointment(salon_, ana_, service, "2026-03-02", "done");
        appointment(spa_, bia_, 0, "2026-03-05", "");
        appointment(spa_, bia_, 0, "someday", "");  // not a date: no visit

        payment(salon_, ana_, visit, true, 25.5, "2026-03-02", "PIX", this->kNow);
        payment(spa_, bia_, 0, true, 10, "2026-03-05", "cash", this->kNow);
        // Not a date: it counts on the UTC day it was made.
        payment(salon_, ana_, 0, true, 4.75, "soon", "cash", kMarchFirst + 9 * 86400 + 12 * 3600);
        owed_ = payment(salon_, bia_, 0, false, 7, "2026-03-07", "card", this->kNow);
        payment(salon_, ana_, 0, true, 100, "2026-04-01", "PIX", this->kNow);  // after March
        const std::int64_t theirs = this->client(b, "Theirs");
        payment(theirs, this->customer(theirs, "Cai"), 0, true, 50, "2026-03-02", "PIX",
                this->kNow);
    }

    std::int64_t appointment(std::int64_t client, std::int64_t customer, std::int64_t service,
                             const std::string& day, const std::string& status) {
        Schedule s;
        s.ClientID = client;
        s.CustomerID = customer;
        s.ServiceID = service;
        s.PlanDate = day;
        s.Status = status;
        s.CreatedAt = this->kNow;
        return this->create(s);
    }

    std::int64_t payment(std::int64_t client, std::int64_t customer, std::int64_t schedule,
                         bool paid, double amount, const std::string& day,
                         const std::string& method, std::int64_t createdAt) {
        Payment p;
        p.ClientID = client;
        p.CustomerID = customer;
        p.ScheduleID = schedule;
        p.HasPaid = paid;
        p.Amount = amount;
        p.PaymentDate = day;
        p.PaymentMethod = method;
        p.CreatedAt = createdAt;
        return this->create(p);
    }

    ReportQuery march() const {
        return ReportQuery{.accountID = a_,
                           .clientID = 0,
                           .from = "2026-03-01",
                           .to = "2026-03-31",
                           .byDay = true,
                           .fromTime = kMarchFirst,
                           .toTime = kAprilFirst,
                           .lapsedBefore = "2026-03-04"};
    }

    std::int64_t a_ = 0, salon_ = 0, spa_ = 0, ana_ = 0, bia_ = 0, owed_ = 0;
};
TYPED_TEST_SUITE(ReportContract, Engines, EngineNames);

TYPED_TEST(ReportContract, EverySectionOfTheMonth) {
    const auto report = this->store().reports().report(this->march());
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_EQ(amounts(report->received),
              (Amounts{{"2026-03-02", 2550, 1}, {"2026-03-05", 1000, 1}, {"2026-03-10", 475, 1}}));
    EXPECT_EQ(amounts(report->byMethod), (Amounts{{"PIX", 2550, 1}, {"cash", 1475, 2}}));
    EXPECT_EQ(amounts(report->byService), (Amounts{{"Cut", 2550, 1}, {"No appointment", 1475, 2}}));
    EXPECT_EQ(amounts(report->byClient), (Amounts{{"Salon", 3025, 2}, {"Spa", 1000, 1}}));

    ASSERT_EQ(report->owed.size(), 1u);
    const Owed& owed = report->owed[0];
    EXPECT_EQ(
        std::tie(owed.paymentID, owed.day, owed.customerID, owed.customer, owed.phone, owed.client,
                 owed.cents),
        std::make_tuple(this->owed_, std::string("2026-03-07"), this->bia_, std::string("Bia"),
                        std::string("555-Bia"), std::string("Salon"), std::int64_t{700}));

    std::vector<std::tuple<std::string, std::int64_t>> statuses;
    for (const StatusCount& s : report->statuses) statuses.emplace_back(s.status, s.count);
    EXPECT_EQ(statuses, (std::vector<std::tuple<std::string, std::int64_t>>{{"", 1}, {"done", 1}}));

    ASSERT_EQ(customers(report->newCustomers), std::vector<std::int64_t>{this->ana_});
    EXPECT_EQ(report->newCustomers[0].day, "2026-03-04");
    EXPECT_EQ(report->newCustomers[0].client, "Salon");

    ASSERT_EQ(customers(report->topCustomers), (std::vector<std::int64_t>{this->ana_, this->bia_}));
    EXPECT_EQ(std::tie(report->topCustomers[0].cents, report->topCustomers[0].count),
              std::make_tuple(std::int64_t{3025}, std::int64_t{2}));
    EXPECT_EQ(std::tie(report->topCustomers[1].cents, report->topCustomers[1].count),
              std::make_tuple(std::int64_t{1000}, std::int64_t{1}));

    ASSERT_EQ(customers(report->lapsed), std::vector<std::int64_t>{this->ana_});
    EXPECT_EQ(report->lapsed[0].day, "2026-03-02");
    EXPECT_EQ(report->lapsedCount, 1);
}

TYPED_TEST(ReportContract, ByMonthAndForOneClient) {
    ReportQuery q = this->march();
    q.byDay = false;
    auto report = this->store().reports().report(q);
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_EQ(amounts(report->received), (Amounts{{"2026-03", 4025, 3}}));

    q.clientID = this->spa_;
    report = this->store().reports().report(q);
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_EQ(amounts(report->received), (Amounts{{"2026-03", 1000, 1}}));
    EXPECT_EQ(amounts(report->byClient), (Amounts{{"Spa", 1000, 1}}));
    EXPECT_TRUE(report->owed.empty());
    EXPECT_TRUE(report->newCustomers.empty());
    EXPECT_EQ(customers(report->topCustomers), std::vector<std::int64_t>{this->bia_});
    EXPECT_TRUE(report->lapsed.empty());

    // Another account's client adds nothing.
    q.accountID = this->signUp("c@example.com");
    report = this->store().reports().report(q);
    ASSERT_TRUE(report) << report.error().text;
    EXPECT_TRUE(report->received.empty());
    EXPECT_TRUE(report->statuses.empty());
}

}  // namespace
}  // namespace crm::db::contract
