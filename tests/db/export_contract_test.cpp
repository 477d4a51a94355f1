// The export store keeps the same contract on every engine: batches by id
// past the last one, kept to the account and the filters, with times and
// money read alike.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class ExportContract : public StoreContract<Engine> {};
TYPED_TEST_SUITE(ExportContract, Engines, EngineNames);

std::vector<std::int64_t> ids(const std::vector<ExportRow>& rows) {
    std::vector<std::int64_t> out;
    for (const ExportRow& row : rows) out.push_back(std::get<std::int64_t>(row.at(0)));
    return out;
}

TYPED_TEST(ExportContract, BatchesSeekPastTheLastIdWithinTheFilter) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t b = this->signUp("b@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t spa = this->client(a, "Spa");
    this->customer(this->client(b, "Other"), "Not mine");
    const std::int64_t c1 = this->customer(salon, "Ana");
    const std::int64_t c2 = this->customer(spa, "Bia");
    const std::int64_t c3 = this->customer(salon, "Cris");
    auto& exports = this->store().exports();

    const ExportFilter all{.accountID = a};
    const auto first = exports.batch(ExportKind::Customers, all, 0, 2);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(ids(*first), (std::vector<std::int64_t>{c1, c2}));
    const auto rest = exports.batch(ExportKind::Customers, all, c2, 2);
    ASSERT_TRUE(rest);
    EXPECT_EQ(ids(*rest), (std::vector<std::int64_t>{c3}));

    const ExportFilter ofSalon{.accountID = a, .clientID = salon};
    EXPECT_EQ(ids(*exports.batch(ExportKind::Customers, ofSalon, 0, 10)),
              (std::vector<std::int64_t>{c1, c3}));
    const ExportFilter ofCris{.accountID = a, .customerID = c3};
    EXPECT_EQ(ids(*exports.batch(ExportKind::Customers, ofCris, 0, 10)),
              (std::vector<std::int64_t>{c3}));
    // The sign-up's own client comes first.
    EXPECT_EQ(exports.batch(ExportKind::Clients, all, 0, 10)->size(), 3u);
}

TYPED_TEST(ExportContract, PaymentsReadAsCentsAndUtcTimes) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t salon = this->client(a, "Salon");
    const std::int64_t spa = this->client(a, "Spa");
    std::vector<std::int64_t> made;
    // Interleaved across two businesses, so a batch ends inside both.
    for (int i = 0; i < 5; ++i) {
        Payment p;
        p.ClientID = i % 2 == 0 ? salon : spa;
        p.Amount = 10.005 + i;
        p.HasPaid = i % 2 == 0;
        p.CreatedAt = this->kNow;
        made.push_back(this->create(p));
    }
    auto& exports = this->store().exports();
    const ExportFilter all{.accountID = a};
    const auto first = exports.batch(ExportKind::Payments, all, 0, 3);
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(ids(*first), (std::vector<std::int64_t>(made.begin(), made.begin() + 3)));
    EXPECT_EQ(ids(*exports.batch(ExportKind::Payments, all, made[2], 3)),
              (std::vector<std::int64_t>(made.begin() + 3, made.end())));

    const ExportRow& row = (*first)[0];
    EXPECT_EQ(std::get<std::int64_t>(row.at(7)), 1001);  // cents, half away from zero
    EXPECT_EQ(std::get<std::int64_t>(row.at(6)), 1);     // paid
    EXPECT_EQ(std::get<std::string>(row.at(10)), "2027-01-15T08:00:00Z");

    const auto summary = exports.account(a);
    ASSERT_TRUE(summary) << summary.error().text;
    EXPECT_EQ(summary->email, "a@example.com");
    EXPECT_EQ(summary->createdAt, "2027-01-15T08:00:00Z");
}

// One record of every kind in each of two accounts: each kind's batch holds
// the account's own, a row as wide as its columns, its id first.
TYPED_TEST(ExportContract, EveryKindKeepsToTheAccountWithItsColumns) {
    struct Made {
        std::int64_t client, customer, service, schedule, payment, question, answer;
    };
    const auto make = [&](const std::string& email) {
        const std::int64_t account = this->signUp(email);
        Made m{};
        m.client = this->client(account, "Salon");
        m.customer = this->customer(m.client, "Ana");
        m.service = this->create(Service{.ClientID = m.client, .Name = "Cut"});
        m.schedule = this->create(Schedule{.ClientID = m.client,
                                           .CustomerID = m.customer,
                                           .ServiceID = m.service,
                                           .PlanDate = "2026-03-02"});
        m.payment = this->create(Payment{.ClientID = m.client,
                                         .CustomerID = m.customer,
                                         .ScheduleID = m.schedule,
                                         .Amount = 12.5});
        m.question = this->create(
            Question{.ClientID = m.client, .CustomerID = m.customer, .Question = "Why?"});
        m.answer = this->create(
            Answer{.ClientID = m.client, .QuestionID = m.question, .Answer = "Because"});
        return std::pair{account, m};
    };
    const auto [a, mine] = make("a@example.com");
    make("b@example.com");

    struct Case {
        ExportKind kind;
        std::vector<std::int64_t> want;
    };
    const Case cases[] = {
        {ExportKind::Customers, {mine.customer}},  {ExportKind::Services, {mine.service}},
        {ExportKind::Scheduling, {mine.schedule}}, {ExportKind::Payments, {mine.payment}},
        {ExportKind::Questions, {mine.question}},  {ExportKind::Answers, {mine.answer}},
    };
    auto& exports = this->store().exports();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(exportKindName(c.kind)));
        const auto rows = exports.batch(c.kind, ExportFilter{.accountID = a}, 0, 10);
        ASSERT_TRUE(rows) << rows.error().text;
        EXPECT_EQ(ids(*rows), c.want);
        for (const ExportRow& row : *rows) EXPECT_EQ(row.size(), exportColumns(c.kind).size());
    }
    const auto clients = exports.batch(ExportKind::Clients, ExportFilter{.accountID = a}, 0, 10);
    ASSERT_TRUE(clients) << clients.error().text;
    ASSERT_EQ(clients->size(), 2u);  // the sign-up's own and the salon
    EXPECT_EQ(ids(*clients).back(), mine.client);
    EXPECT_EQ(clients->back().size(), exportColumns(ExportKind::Clients).size());

    // An answer goes by its question, and by the question's customer.
    const auto ofQuestion = exports.batch(
        ExportKind::Answers, ExportFilter{.accountID = a, .questionID = mine.question}, 0, 10);
    EXPECT_EQ(ids(*ofQuestion), std::vector<std::int64_t>{mine.answer});
    const auto ofCustomer = exports.batch(
        ExportKind::Answers, ExportFilter{.accountID = a, .customerID = mine.customer + 1}, 0, 10);
    EXPECT_TRUE(ofCustomer->empty());
}

}  // namespace
}  // namespace crm::db::contract
