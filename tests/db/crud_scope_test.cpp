// Every list and every one-record operation keeps to the caller's account,
// and the list filters narrow within it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/db/crud_calls.hpp"
#include "tests/db/crud_fixture.hpp"

namespace crm::db::sqlite {
namespace {

using crudtest::CrudTest;
using crudtest::fields;
using crudtest::ids;
using crudtest::Ids;

TEST_F(CrudTest, AccountScopingAndFilters) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 200);
    addOwnedRows(mine.ClientID, 100, "2024-05-01");          // every kind gets id 1
    addOwnedRows(theirs.ClientID, 200, "2024-05-02");        // and id 2
    const Customer other = addCustomer(mine.ClientID, 300);  // customer 3, no rows of its own
    Schedule sc{0, mine.ClientID, other.CustomerID, 1, "2024-06-01", "", "", 300};  // schedule 3
    ASSERT_FALSE(Create(sc, db()));

    struct Case {
        const char* name;
        std::function<Ids()> listed;
        Ids want;
    };
    Database& d = db();
    const Case cases[] = {
        {"clients of account",
         [&] { return ids(ListClients(d, 1, 20, 0), &Client::ClientID); },
         {1}},
        {"clients of all accounts at 0",
         [&] { return ids(ListClients(d, 0, 20, 0), &Client::ClientID); },
         {2, 1}},
        {"customers of account",
         [&] { return ids(ListCustomers(d, 1, 0, 20, 0), &Customer::CustomerID); },
         {3, 1}},
        {"customers of all accounts at 0",
         [&] { return ids(ListCustomers(d, 0, 0, 20, 0), &Customer::CustomerID); },
         {3, 2, 1}},
        {"customers of another account's client",
         [&] { return ids(ListCustomers(d, 1, 2, 20, 0), &Customer::CustomerID); },
         {}},
        {"customers of a client unscoped",
         [&] { return ids(ListCustomers(d, 0, 2, 20, 0), &Customer::CustomerID); },
         {2}},
        {"services of account",
         [&] { return ids(ListServices(d, 1, 0, 20, 0), &Service::ServiceID); },
         {1}},
        {"services of all accounts at 0",
         [&] { return ids(ListServices(d, 0, 0, 20, 0), &Service::ServiceID); },
         {2, 1}},
        {"services of another account's client",
         [&] { return ids(ListServices(d, 1, 2, 20, 0), &Service::ServiceID); },
         {}},
        {"schedules of account",
         [&] { return ids(ListSchedules(d, 1, 0, 0, 20, 0), &Schedule::ScheduleID); },
         {3, 1}},
        {"schedules of customer",
         [&] { return ids(ListSchedules(d, 1, 0, 3, 20, 0), &Schedule::ScheduleID); },
         {3}},
        {"schedules of client and customer",
         [&] { return ids(ListSchedules(d, 0, 1, 1, 20, 0), &Schedule::ScheduleID); },
         {1}},
        {"schedules of all accounts at 0",
         [&] { return ids(ListSchedules(d, 0, 0, 0, 20, 0), &Schedule::ScheduleID); },
         {3, 2, 1}},
        {"schedules of another account's client",
         [&] { return ids(ListSchedules(d, 1, 2, 0, 20, 0), &Schedule::ScheduleID); },
         {}},
        {"payments of account",
         [&] { return ids(ListPayments(d, 1, 0, 20, 0), &Payment::PaymentID); },
         {1}},
        {"payments of all accounts at 0",
         [&] { return ids(ListPayments(d, 0, 0, 20, 0), &Payment::PaymentID); },
         {2, 1}},
        {"payments of another account's client",
         [&] { return ids(ListPayments(d, 1, 2, 20, 0), &Payment::PaymentID); },
         {}},
        {"questions of account",
         [&] { return ids(ListQuestions(d, 1, 0, 20, 0), &Question::QuestionID); },
         {1}},
        {"questions of all accounts at 0",
         [&] { return ids(ListQuestions(d, 0, 0, 20, 0), &Question::QuestionID); },
         {2, 1}},
        {"questions of another account's client",
         [&] { return ids(ListQuestions(d, 1, 2, 20, 0), &Question::QuestionID); },
         {}},
        {"answers of account",
         [&] { return ids(ListAnswersWithDetails(d, 2, 0, 20, 0), &AnswerWithDetails::AnswerID); },
         {2}},
        {"answers of question",
         [&] { return ids(ListAnswersWithDetails(d, 1, 1, 20, 0), &AnswerWithDetails::AnswerID); },
         {1}},
        {"answers of another account's question",
         [&] { return ids(ListAnswersWithDetails(d, 1, 2, 20, 0), &AnswerWithDetails::AnswerID); },
         {}},
        {"no answers at account 0",
         [&] { return ids(ListAnswersWithDetails(d, 0, 0, 20, 0), &AnswerWithDetails::AnswerID); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.listed(), c.want);
    }
}

TEST_F(CrudTest, GetClientByIDFindsNoOtherAccountsClient) {
    addClient(1, "Mine", 100);
    addClient(2, "Theirs", 100);
    struct Case {
        const char* name;
        std::int64_t accountID, id;
    };
    const Case cases[] = {
        {"missing id", 1, 9}, {"another account's client", 1, 2}, {"account 0", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = GetClientByID(db(), c.accountID, c.id);
        EXPECT_FALSE(got);
        ASSERT_TRUE(got.err());
        EXPECT_EQ(got.err()->text, "sql: no rows in result set");
    }
}

TEST_F(CrudTest, DeletedClientsRowsLeaveScopedLists) {
    const Client gone = addClient(1, "Gone", 100);
    addOwnedRows(gone.ClientID, 100, "2024-05-01");
    ASSERT_FALSE(Delete(gone, db()));
    EXPECT_FALSE(GetClientByID(db(), 1, gone.ClientID));

    struct Case {
        const char* name;
        std::function<Ids(std::int64_t)> listed;
    };
    Database& d = db();
    const Case cases[] = {
        {"customers",
         [&](std::int64_t a) { return ids(ListCustomers(d, a, 0, 20, 0), &Customer::CustomerID); }},
        {"services",
         [&](std::int64_t a) { return ids(ListServices(d, a, 0, 20, 0), &Service::ServiceID); }},
        {"schedules",
         [&](std::int64_t a) {
             return ids(ListSchedules(d, a, 0, 0, 20, 0), &Schedule::ScheduleID);
         }},
        {"payments",
         [&](std::int64_t a) { return ids(ListPayments(d, a, 0, 20, 0), &Payment::PaymentID); }},
        {"questions",
         [&](std::int64_t a) { return ids(ListQuestions(d, a, 0, 20, 0), &Question::QuestionID); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.listed(1), Ids{});
        EXPECT_EQ(c.listed(0), Ids{1});  // the row itself stays
    }
    EXPECT_EQ(ids(ListAnswersWithDetails(d, 1, 0, 20, 0), &AnswerWithDetails::AnswerID), Ids{});
}

TEST_F(CrudTest, UpdateChangesOnlyTheAccountsClient) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 100);

    const Client intrusion{theirs.ClientID, 1, "Taken", "1", "2", "3", "4", 999};
    EXPECT_FALSE(Update(intrusion, db()));
    auto got = GetClientByID(db(), 2, theirs.ClientID);
    ASSERT_TRUE(got);
    EXPECT_EQ(fields(*got), fields(theirs));

    const Client edit{mine.ClientID, 1, "Renamed", "1", "2", "3", "4", 999};
    EXPECT_FALSE(Update(edit, db()));
    got = GetClientByID(db(), 1, mine.ClientID);
    ASSERT_TRUE(got);
    EXPECT_EQ(fields(*got),
              fields(Client{mine.ClientID, 1, "Renamed", "1", "2", "3", "4", mine.CreatedAt}));
}

// Reading, changing and deleting one record of `kind` by its id reach the
// account's own record only; `edit` changes the updatable fields.
template <class T>
void expectScopedByID(Database& d, T mine, T theirs, std::int64_t T::*id, const T& edit) {
    auto got = GetByID<T>(d, 1, mine.*id);
    ASSERT_FALSE(got.err()) << got.err()->text;
    EXPECT_EQ(fields(*got), fields(mine));

    got = GetByID<T>(d, 1, theirs.*id);
    EXPECT_FALSE(got);
    ASSERT_TRUE(got.err());
    EXPECT_EQ(got.err()->text, "sql: no rows in result set");
    EXPECT_EQ(FindInAccount<T>(d, 1, theirs.*id)->text, "sql: no rows in result set");
    EXPECT_FALSE(FindInAccount<T>(d, 1, mine.*id));
    EXPECT_TRUE(FindInAccount<T>(d, 1, 0));

    EXPECT_FALSE(UpdateByID(d, 1, theirs.*id, edit));
    EXPECT_FALSE(DeleteByID<T>(d, 1, theirs.*id));
    got = GetByID<T>(d, 2, theirs.*id);
    ASSERT_TRUE(got);
    EXPECT_EQ(fields(*got), fields(theirs));

    // An update writes the edit's changeable fields, never the id or created_at.
    EXPECT_FALSE(UpdateByID(d, 1, mine.*id, edit));
    got = GetByID<T>(d, 1, mine.*id);
    ASSERT_TRUE(got);
    T want = edit;
    want.*id = mine.*id;
    want.CreatedAt = mine.CreatedAt;
    EXPECT_EQ(fields(*got), fields(want));

    EXPECT_FALSE(DeleteByID<T>(d, 1, mine.*id));
    EXPECT_FALSE(GetByID<T>(d, 1, mine.*id));
}

TEST_F(CrudTest, OneRecordOperationsKeepToTheAccount) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 100);
    const Client other = addClient(1, "Other", 100);
    const auto own = mine.ClientID, foreign = theirs.ClientID, to = other.ClientID;

    {
        SCOPED_TRACE("customer");
        expectScopedByID(db(), addCustomer(own, 100), addCustomer(foreign, 100),
                         &Customer::CustomerID, Customer{0, to, "N", "P", "B", "I", 999});
    }
    {
        SCOPED_TRACE("service");
        Service a{0, own, "Cut", 25.5, "Short", "30m", 100};
        Service b{0, foreign, "Dye", 40, "Long", "1h", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        expectScopedByID(db(), a, b, &Service::ServiceID, Service{0, to, "N", -5, "D", "T", 999});
    }
    {
        SCOPED_TRACE("schedule");
        Schedule a{0, own, 1, 1, "2024-01-01", "10:00", "pending", 100};
        Schedule b{0, foreign, 2, 2, "2024-01-02", "11:00", "pending", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        expectScopedByID(db(), a, b, &Schedule::ScheduleID,
                         Schedule{0, to, 3, 4, "2025-01-01", "12:00", "done", 999});
    }
    {
        SCOPED_TRACE("payment");
        Payment a{0, own, 1, 7, true, 10, "2024-01-01", "PIX", 100};
        Payment b{0, foreign, 2, 8, false, 20, "2024-01-02", "Boleto", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        // The appointment is kept, whatever the edit says.
        expectScopedByID(db(), a, b, &Payment::PaymentID,
                         Payment{0, to, 3, 7, false, 12.75, "2025-01-01", "Débito", 999});
    }
    {
        SCOPED_TRACE("question");
        Question a{0, own, 1, "Q1", 100, "pending", 100};
        Question b{0, foreign, 2, "Q2", 100, "pending", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        expectScopedByID(db(), a, b, &Question::QuestionID,
                         Question{0, to, 3, "Q3", 100, "answered", 999});
    }
    {
        SCOPED_TRACE("answer");
        Answer a{0, own, 1, "A1", 100, "active", 100};
        Answer b{0, foreign, 2, "A2", 100, "active", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        // Client, timestamp and status are kept.
        expectScopedByID(db(), a, b, &Answer::AnswerID,
                         Answer{0, own, 5, "A3", 100, "active", 999});
    }
    {
        SCOPED_TRACE("client");
        // A client's account is its own column and is not written.
        expectScopedByID(db(), mine, theirs, &Client::ClientID,
                         Client{0, 1, "N", "P", "E", "A", "O", 999});
    }
}

TEST_F(CrudTest, FailingDeleteReturnsTheEngineError) {
    const Client c = addClient(1, "Mine", 100);
    const Customer cu = addCustomer(c.ClientID, 100);
    exec("CREATE TRIGGER keep BEFORE DELETE ON customers BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const Err err = DeleteByID<Customer>(db(), 1, cu.CustomerID);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "constraint failed: kept (1811)");
    EXPECT_TRUE(GetByID<Customer>(db(), 1, cu.CustomerID));
}

}  // namespace
}  // namespace crm::db::sqlite
