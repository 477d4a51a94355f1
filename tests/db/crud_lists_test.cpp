// Creating records and reading them back through the lists: ids, order,
// paging, stored values and the failures that fail a whole list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/db/crud_calls.hpp"
#include "tests/db/crud_fixture.hpp"

namespace crm::db::sqlite {
namespace {

using crudtest::CrudTest;
using crudtest::fields;
using crudtest::ids;
using crudtest::Ids;
using crudtest::recordText;

TEST_F(CrudTest, CreateWritesBackIdsThatListsShow) {
    Client first = addClient(1, "First", 100);
    Client c = addClient(1, "Salon", 200);
    EXPECT_EQ(first.ClientID, 1);
    EXPECT_EQ(c.ClientID, 2);
    Customer cu{0, c.ClientID, "Ann", "123", "1990-01-02", "@ann", 300};
    Service s{0, c.ClientID, "Cut", 25.5, "Short", "30m", 300};
    ASSERT_FALSE(Create(cu, db()));
    ASSERT_FALSE(Create(s, db()));
    Schedule sc{0, c.ClientID, cu.CustomerID, s.ServiceID, "2024-05-01", "10:00", "done", 300};
    ASSERT_FALSE(Create(sc, db()));
    Payment paid{0,      c.ClientID, cu.CustomerID, sc.ScheduleID, true, 25.5, "2024-05-01",
                 "cash", 300};
    Payment unpaid{0, c.ClientID, cu.CustomerID, 0, false, 10, "", "card", 200};
    ASSERT_FALSE(Create(paid, db()));
    ASSERT_FALSE(Create(unpaid, db()));
    Question q{0, c.ClientID, cu.CustomerID, "Open on Sunday?", 290, "pending", 300};
    ASSERT_FALSE(Create(q, db()));
    Answer a{0, c.ClientID, q.QuestionID, "Yes", 295, "active", 300};
    ASSERT_FALSE(Create(a, db()));
    EXPECT_EQ(Ids({cu.CustomerID, s.ServiceID, sc.ScheduleID, paid.PaymentID, unpaid.PaymentID,
                   q.QuestionID, a.AnswerID}),
              Ids({1, 1, 1, 1, 2, 1, 1}));

    auto clients = ListClients(db(), 1, 20, 0);
    ASSERT_EQ(ids(clients, &Client::ClientID), Ids({2, 1}));
    EXPECT_EQ(fields((*clients)[0]), fields(c));
    auto customers = ListCustomers(db(), 1, 0, 20, 0);
    ASSERT_EQ(customers->size(), 1u);
    EXPECT_EQ(fields((*customers)[0]), fields(cu));
    auto services = ListServices(db(), 1, 0, 20, 0);
    ASSERT_EQ(services->size(), 1u);
    EXPECT_EQ(fields((*services)[0]), fields(s));
    auto schedules = ListSchedules(db(), 1, 0, 0, 20, 0);
    ASSERT_EQ(schedules->size(), 1u);
    EXPECT_EQ(fields((*schedules)[0]), fields(sc));
    auto payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(payments, &Payment::PaymentID), Ids({1, 2}));
    EXPECT_EQ(fields((*payments)[0]), fields(paid));
    EXPECT_EQ(fields((*payments)[1]), fields(unpaid));
    auto questions = ListQuestions(db(), 1, 0, 20, 0);
    ASSERT_EQ(questions->size(), 1u);
    EXPECT_EQ(fields((*questions)[0]), fields(q));
    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_EQ(answers->size(), 1u);
    const AnswerWithDetails& got = (*answers)[0];
    EXPECT_EQ(
        std::tie(got.AnswerID, got.ClientID, got.QuestionID, got.Answer, got.Timestamp, got.Status,
                 got.CreatedAt, got.ClientName, got.CustomerName, got.QuestionText),
        std::tie(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status, a.CreatedAt,
                 c.Name, cu.Name, q.Question));
}

TEST_F(CrudTest, FailedCreateKeepsIdAndPassesEngineError) {
    exec("DROP TABLE answers");
    Answer a{42, 1, 1, "Yes", 1, "active", 1};
    Err err = Create(a, db());
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "SQL logic error: no such table: answers (1)");
    EXPECT_EQ(a.AnswerID, 42);
    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_TRUE(answers.err());
    EXPECT_EQ(answers.err()->text, "SQL logic error: no such table: answers (1)");
    EXPECT_FALSE(answers);  // no rows come with a failure
}

TEST_F(CrudTest, PagingFollowsTheEngine) {
    const Client c = addClient(1, "Salon", 100);
    for (std::int64_t t : {100, 300, 200}) addCustomer(c.ClientID, t);  // ids 1, 2, 3

    struct Case {
        const char* name;
        std::int64_t limit, offset;
        Ids want;
    };
    const Case cases[] = {
        {"newest first", 20, 0, {2, 3, 1}},
        {"limit 0 lists nothing", 0, 0, {}},
        {"limit -1 lists all from offset", -1, 1, {3, 1}},
        {"negative offset counts as 0", 2, -5, {2, 3}},
        {"offset past the end", 20, 3, {}},
        {"one page", 1, 1, {3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ids(ListCustomers(db(), 1, 0, k.limit, k.offset), &Customer::CustomerID), k.want);
    }
}

// Each list's index holds its scope (the owning account for a whole
// account's list, the client or customer for a narrower one), then its
// ordering column, then every column the list reads, so the engine reads the
// rows newest first, stops once the page is full and never looks up a table
// row for them. Without statistics the plan does not depend on the rows, so one file
// shows it for every file: no list reads a whole table, whatever other
// accounts the file holds.
TEST_F(CrudTest, ListsSearchIndexesThatHoldTheirOrder) {
    const Client a = addClient(1, "A", 100);
    const Client b = addClient(1, "B", 100);
    const Client other = addClient(2, "Other", 100);
    for (std::int64_t t : {10, 40, 70})
        addOwnedRows(a.ClientID, t, "2024-01-0" + std::to_string(t / 10));
    for (std::int64_t t : {20, 50, 80})
        addOwnedRows(b.ClientID, t, "2024-01-0" + std::to_string(t / 10));
    addOwnedRows(other.ClientID, 90, "2024-01-09");

    struct Case {
        const char* name;
        std::function<void(Database&)> run;
        std::string search;  // the step that reads the listed table
    };
    const Case cases[] = {
        {"clients", [](Database& d) { (void)ListClients(d, 1, 20, 0); },
         "SEARCH clients USING COVERING INDEX clients_account_list (account_id=?)"},
        {"customers", [](Database& d) { (void)ListCustomers(d, 1, 0, 20, 0); },
         "SEARCH customers USING COVERING INDEX customers_account_list (account_id=?)"},
        {"customers of a client",
         [&](Database& d) { (void)ListCustomers(d, 1, a.ClientID, 20, 0); },
         "SEARCH customers USING COVERING INDEX customers_client_list (client_id=?)"},
        {"services", [](Database& d) { (void)ListServices(d, 1, 0, 20, 0); },
         "SEARCH services USING COVERING INDEX services_account_list (account_id=?)"},
        {"appointments", [](Database& d) { (void)ListSchedules(d, 1, 0, 0, 20, 0); },
         "SEARCH scheduling USING COVERING INDEX scheduling_account_list (account_id=?)"},
        {"appointments of a customer", [](Database& d) { (void)ListSchedules(d, 1, 0, 1, 20, 0); },
         "SEARCH scheduling USING INDEX scheduling_customer_day (customer_id=?)"},
        {"payments", [](Database& d) { (void)ListPayments(d, 1, 0, 20, 0); },
         "SEARCH payments USING COVERING INDEX payments_account_list (account_id=?)"},
        {"questions", [](Database& d) { (void)ListQuestions(d, 1, 0, 20, 0); },
         "SEARCH questions USING COVERING INDEX questions_account_list (account_id=?)"},
        {"answers", [](Database& d) { (void)ListAnswersWithDetails(d, 1, 0, 20, 0); },
         "SEARCH a USING COVERING INDEX answers_account_list (account_id=?)"},
        {"answers of a question", [](Database& d) { (void)ListAnswersWithDetails(d, 1, 1, 20, 0); },
         "SEARCH a USING COVERING INDEX answers_question_list (question_id=?)"},
    };
    traceStatements(recordText);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        statements_.clear();
        k.run(db());
        ASSERT_EQ(statements_.size(), 1u);
        const std::string sql = statements_.front();
        std::vector<std::string> plan;
        Rows rows = db().query("EXPLAIN QUERY PLAN " + sql, std::span<const Value>{});
        while (rows.next()) {
            std::int64_t id = 0, parent = 0, unused = 0;
            std::string detail;
            ASSERT_FALSE(rows.scan(id, parent, unused, detail));
            plan.push_back(detail);
        }
        ASSERT_FALSE(rows.err()) << rows.err()->text;
        for (const std::string& step : plan) EXPECT_FALSE(step.starts_with("SCAN ")) << step;
        EXPECT_NE(std::find(plan.begin(), plan.end(), k.search), plan.end())
            << ::testing::PrintToString(plan);
    }

    // The rows come newest first across clients.
    EXPECT_EQ(ids(ListPayments(db(), 1, 0, 3, 1), &Payment::PaymentID), (Ids{3, 5, 2}));
    EXPECT_EQ(ids(ListSchedules(db(), 1, 0, 0, 4, 0), &Schedule::ScheduleID), (Ids{6, 3, 5, 2}));
}

TEST_F(CrudTest, SchedulesOrderByPlanDateTextWithEmptyLast) {
    const Client c = addClient(1, "Salon", 100);
    for (const char* date : {"2024-03-01", "", "2024-12-31", "2023-01-15"}) {
        Schedule s{0, c.ClientID, 1, 1, date, "", "pending", 100};
        ASSERT_FALSE(Create(s, db()));
    }
    EXPECT_EQ(ids(ListSchedules(db(), 1, 0, 0, 20, 0), &Schedule::ScheduleID), Ids({3, 1, 4, 2}));
}

TEST_F(CrudTest, HasPaidIsTrueOnlyForOne) {
    addClient(1, "Salon", 100);
    exec(
        "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
        "payment_date, payment_method, created_at) VALUES "
        "(1, 1, 0, 0, 1, '', '', 300), (1, 1, 0, 1, 1, '', '', 200), (1, 1, 0, 2, 1, '', '', 100)");
    auto payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(payments, &Payment::PaymentID), Ids({1, 2, 3}));
    EXPECT_FALSE((*payments)[0].HasPaid);
    EXPECT_TRUE((*payments)[1].HasPaid);
    EXPECT_FALSE((*payments)[2].HasPaid);

    exec(
        "INSERT INTO payments (client_id, customer_id, schedule_id, created_at) VALUES (1, 1, 0, "
        "400)");
    exec("UPDATE payments SET has_paid = NULL WHERE payment_id = 4");
    payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_TRUE(payments.err());
    EXPECT_EQ(payments.err()->text,
              "sql: Scan error on column index 4, name \"has_paid\": converting NULL to int is "
              "unsupported");
}

TEST_F(CrudTest, SignUpClientReadsWithEmptyTexts) {
    exec("INSERT INTO clients (account_id, name, created_at) VALUES (1, 'Signup', 100)");
    const Client want{1, 1, "Signup", "", "", "", "", 100};

    auto clients = ListClients(db(), 1, 20, 0);
    ASSERT_EQ(ids(clients, &Client::ClientID), Ids({1}));
    EXPECT_EQ(fields((*clients)[0]), fields(want));
    auto got = GetClientByID(db(), 1, 1);
    ASSERT_FALSE(got.err()) << got.err()->text;
    ASSERT_TRUE(got);
    EXPECT_EQ(fields(*got), fields(want));
}

TEST_F(CrudTest, NullPhoneFailsTheWholeCustomerList) {
    const Client c = addClient(1, "Salon", 100);
    exec("INSERT INTO customers (client_id, name, created_at) VALUES (1, 'NoPhone', 100)");
    addCustomer(c.ClientID, 200);  // read before the failing row, then dropped
    auto customers = ListCustomers(db(), 1, 0, 20, 0);
    ASSERT_TRUE(customers.err());
    EXPECT_EQ(customers.err()->text,
              "sql: Scan error on column index 3, name \"phone\": converting NULL to string is "
              "unsupported");
    EXPECT_FALSE(customers);  // not even those read before the failing row
}

TEST_F(CrudTest, AnswerListJoinsThroughTheQuestion) {
    const Client c = addClient(1, "Salon", 100);
    const Client lostClient = addClient(1, "Lost", 100);
    const Customer cu = addCustomer(c.ClientID, 100);
    const Customer lostCustomer = addCustomer(c.ClientID, 100);

    // The answer's own client_id names a client of no account (as another
    // program may have written it); the question's counts.
    const Question asked = addQuestion(c.ClientID, cu.CustomerID, 100);
    const Answer kept = addAnswer(c.ClientID, asked.QuestionID, 100);
    exec("UPDATE answers SET client_id = 999 WHERE answer_id = " + std::to_string(kept.AnswerID));
    const Question removed = addQuestion(c.ClientID, cu.CustomerID, 100);
    addAnswer(c.ClientID, removed.QuestionID, 100);
    const Question ofLostCustomer = addQuestion(c.ClientID, lostCustomer.CustomerID, 100);
    addAnswer(c.ClientID, ofLostCustomer.QuestionID, 100);
    const Question ofLostClient = addQuestion(lostClient.ClientID, cu.CustomerID, 100);
    addAnswer(c.ClientID, ofLostClient.QuestionID, 100);
    addAnswer(c.ClientID, 77, 100);  // question never existed

    exec("DELETE FROM questions WHERE question_id = " + std::to_string(removed.QuestionID));
    exec("DELETE FROM customers WHERE customer_id = " + std::to_string(lostCustomer.CustomerID));
    ASSERT_FALSE(Delete(lostClient, db()));

    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(answers, &AnswerWithDetails::AnswerID), Ids{kept.AnswerID});
    EXPECT_EQ((*answers)[0].ClientID, 999);
    EXPECT_EQ((*answers)[0].ClientName, "Salon");
    EXPECT_EQ((*answers)[0].CustomerName, "Ann");
    EXPECT_EQ((*answers)[0].QuestionText, "Open on Sunday?");
}

}  // namespace
}  // namespace crm::db::sqlite
