// The answers' list keeps the same contract on every engine: each answer
// with the names its question leads to, of one question when the filter
// names one, and none whose question is gone. (Every kind's own contract is
// record_kinds_contract_test.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/db/store_engines.hpp"

namespace crm::db::contract {
namespace {

template <class Engine>
class RecordContract : public StoreContract<Engine> {};
TYPED_TEST_SUITE(RecordContract, Engines, EngineNames);

TYPED_TEST(RecordContract, AnswersListWithTheNamesTheyReferTo) {
    const std::int64_t a = this->signUp("a@example.com");
    const std::int64_t client = this->client(a, "Salon");
    const std::int64_t maria = this->customer(client, "Maria");
    const auto question = [&](const std::string& text) {
        Question q;
        q.ClientID = client;
        q.CustomerID = maria;
        q.Question = text;
        return this->create(q);
    };
    const auto answer = [&](std::int64_t questionID, std::int64_t createdAt) {
        Answer ans;
        ans.ClientID = client;
        ans.QuestionID = questionID;
        ans.Answer = "None";
        ans.CreatedAt = createdAt;
        return this->create(ans);
    };
    const std::int64_t allergies = question("Allergies?");
    const std::int64_t parking = question("Parking?");
    const std::int64_t newest = answer(allergies, 300);
    const std::int64_t oldest = answer(parking, 100);
    const std::int64_t between = answer(allergies, 200);
    this->create(Question{.ClientID = this->client(this->signUp("b@example.com"), "Theirs")});

    auto answers = this->store().template records<Answer>();
    const auto ids = [&](const ListFilter& filter, const Page& page) {
        const auto listed = answers.list(filter, page);
        EXPECT_TRUE(listed) << listed.error().text;
        std::vector<std::int64_t> out;
        if (!listed) return out;
        for (const auto& row : *listed) out.push_back(row.AnswerID);
        return out;
    };
    const auto listed = answers.list(ListFilter{.accountID = a}, Page{});
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].AnswerID, newest);
    EXPECT_EQ((*listed)[0].ClientName, "Salon");
    EXPECT_EQ((*listed)[0].CustomerName, "Maria");
    EXPECT_EQ((*listed)[0].QuestionText, "Allergies?");

    using Ids = std::vector<std::int64_t>;
    EXPECT_EQ(ids({.accountID = a}, {.limit = 2, .offset = 1}), (Ids{between, oldest}));
    EXPECT_EQ(ids({.accountID = a, .questionID = parking}, {}), Ids{oldest});
    EXPECT_TRUE(ids({.accountID = a + 1}, {}).empty());

    // An answer whose question is gone is left out.
    ASSERT_FALSE(this->store().template records<Question>().remove(a, allergies));
    EXPECT_EQ(ids({.accountID = a}, {}), Ids{oldest});
}

}  // namespace
}  // namespace crm::db::contract
