/*
 * Runs the client, customer, service, schedule, payment, question and answer functions of crm::db
 * against a fresh SQLite file per test, and checks the SQL they send, the rows and errors they
 * return and the account limits they keep. The fixture opens the file in a temporary directory,
 * and its add helpers insert rows through Create and hand back records that carry their new ids,
 * which later inserts use as references. Two tests first install a trace callback on the pooled
 * connections and then read the statements it appended to a list held by the fixture. Other tests
 * insert rows, call a list or by-id function and compare ids or whole records. Many expected
 * values rest on ids being handed out from 1 in insertion order, and on created_at or plan_date
 * deciding the list order.
 */
#include "internal/db/crud.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "internal/db/db.hpp"

namespace crm::db {
namespace {

using Ids = std::vector<std::int64_t>;

// Field views so that whole records compare in one assertion and print on failure.
auto fields(const Client& c) {
    // std::tie holds references, so the view must not outlive the record; comparing inside one
    // assertion is fine even for a temporary. A field added to the struct has to be added here
    // too, or the comparisons will pass without looking at it.
    return std::tie(c.ClientID, c.AccountID, c.Name, c.Phone, c.Email, c.Address, c.Notes,
                    c.CreatedAt);
}
auto fields(const Customer& c) {
    return std::tie(c.CustomerID, c.ClientID, c.Name, c.Phone, c.BirthDate, c.Instagram,
                    c.CreatedAt);
}
auto fields(const Service& s) {
    return std::tie(s.ServiceID, s.ClientID, s.Name, s.Price, s.Description, s.Duration,
                    s.CreatedAt);
}
auto fields(const Schedule& s) {
    return std::tie(s.ScheduleID, s.ClientID, s.CustomerID, s.ServiceID, s.PlanDate, s.Time,
                    s.Status, s.CreatedAt);
}
auto fields(const Payment& p) {
    return std::tie(p.PaymentID, p.ClientID, p.CustomerID, p.ScheduleID, p.HasPaid, p.Amount,
                    p.PaymentDate, p.PaymentMethod, p.CreatedAt);
}
auto fields(const Question& q) {
    return std::tie(q.QuestionID, q.ClientID, q.CustomerID, q.Question, q.Timestamp, q.Status,
                    q.CreatedAt);
}
auto fields(const Answer& a) {
    // This covers the plain answer only. The joined form with client, customer and question names
    // has no overload, so the test that needs it ties those members by hand.
    return std::tie(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                    a.CreatedAt);
}

// The ids of a listed page, in list order; the list itself must succeed.
template <class T>
Ids ids(const ListResult<T>& r, std::int64_t T::*id) {
    // A non-fatal check is needed because ASSERT macros return nothing and cannot stand in a
    // function that returns a value. The message reads the error text only when the check fails,
    // that is, when there is an error to read. After a failure the caller still gets whatever rows
    // the result holds.
    EXPECT_FALSE(r.err) << r.err->text;
    Ids out;
    for (const T& row : r.rows) out.push_back(row.*id);
    return out;
}

// Records every statement the connections run, with its bound values
// substituted, so tests can check both the text and the binding order. The
// transaction and savepoint statements around each write are left out.
int recordStatement(unsigned type, void* log, void* stmt, void*) {
    // The callback signature is fixed by SQLite: the event type, the context pointer given at
    // registration, then two pointers whose meaning depends on the type. For a statement event the
    // first of them is the prepared statement, so other types must leave before the casts below.
    if (type != SQLITE_TRACE_STMT) return 0;
    // This text belongs to the prepared statement, so it is only looked at here and not kept.
    const std::string_view text = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    // The match is on the start of the text and is case-sensitive. Skipping these lets a write
    // wrapped in a savepoint count as one statement, which the size check of 1 in the text test
    // relies on.
    for (std::string_view control : {"BEGIN", "SAVEPOINT", "RELEASE", "ROLLBACK", "COMMIT"}) {
        if (text.starts_with(control)) return 0;
    }
    // Expansion puts the bound values into the text as literals: a text value 'N' appears quoted,
    // true bound as an integer appears as 1. SQLite returns null when it runs out of memory or the
    // result would be too long, and then an empty entry is stored so the statement still counts.
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<std::vector<std::string>*>(log)->push_back(sql != nullptr ? sql : "");
    // The expanded text is allocated by SQLite and must go back through its own free function,
    // which accepts null.
    sqlite3_free(sql);
    return 0;
}

// Like recordStatement, but the text as prepared, its placeholders kept.
int recordText(unsigned type, void* log, void* stmt, void*) {
    // Transaction and savepoint statements are not filtered out here, so this recorder suits calls
    // that only read, such as the lists in the query plan test.
    if (type != SQLITE_TRACE_STMT) return 0;
    static_cast<std::vector<std::string>*>(log)->push_back(
        sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
    return 0;
}

// Gives each test its own database directory, so ids start again at 1 and no rows carry over
// between tests. The add helpers use non-fatal checks because they return a record; SetUp, exec
// and addOwnedRows can use fatal ones, which leave just that function.
class CrudTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs a
        // writable buffer that ends in them. After the call the string is the real directory name.
        std::string pattern = ::testing::TempDir() + "crud_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        auto init = Init(dir_ + "/x.db");
        ASSERT_FALSE(init.err) << init.err->text;
        handle_ = init.handle;
    }

    void TearDown() override {
        // The fixture's hold on the database is dropped before the directory is deleted, so that
        // the file is not removed under a handle the fixture still keeps.
        handle_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Dereferences the shared handle, so it is valid only between a successful SetUp and TearDown.
    Database& db() { return *handle_; }

    // Runs raw SQL for states that the record functions would not produce, such as NULL columns, a
    // dropped table or a trigger. A failure ends this function but not the calling test, which
    // goes on with its next line.
    void exec(const std::string& sql) {
        auto result = db().exec(sql);
        ASSERT_FALSE(result.err) << result.err->text;
    }

    // The pool reuses idle connections before opening new ones, so tracing a
    // few covers every statement of a single-threaded test.
    void traceStatements(int (*record)(unsigned, void*, void*, void*) = recordStatement) {
        constexpr int kConnections = 4;
        // The leases are held together until the loop is done. If each were given back at once,
        // the pool could hand out the same idle connection four times and leave the others
        // untraced.
        std::vector<Lease> leases;
        for (int i = 0; i < kConnections; ++i) {
            Err err;
            leases.push_back(db().acquire(err));
            ASSERT_FALSE(err) << err->text;
            // The callback stays registered on the connection after the lease is returned, and it
            // writes through a pointer to statements_, so that vector must stay at the same
            // address for as long as the connections can run. Registering again on a connection
            // replaces its earlier callback.
            sqlite3_trace_v2(leases.back().handle(), SQLITE_TRACE_STMT, record, &statements_);
        }
    }

    Client addClient(std::int64_t accountID, const std::string& name, std::int64_t createdAt) {
        Client c{0, accountID, name, "555", name + "@example.com", "Street 1", "", createdAt};
        EXPECT_FALSE(Create(c, db()));
        return c;
    }
    Customer addCustomer(std::int64_t clientID, std::int64_t createdAt) {
        // Apart from its id, client and creation time each customer made here is identical, so
        // tests tell them apart by id and order them by createdAt.
        Customer c{0, clientID, "Ann", "123", "1990-01-02", "@ann", createdAt};
        EXPECT_FALSE(Create(c, db()));
        return c;
    }
    Question addQuestion(std::int64_t clientID, std::int64_t customerID, std::int64_t createdAt) {
        // The same time goes into both timestamp and created_at. A test that has to tell these two
        // columns apart builds its question itself with different values.
        Question q{0, clientID, customerID, "Open on Sunday?", createdAt, "pending", createdAt};
        EXPECT_FALSE(Create(q, db()));
        return q;
    }
    Answer addAnswer(std::int64_t clientID, std::int64_t questionID, std::int64_t createdAt) {
        // The client id is stored as given and need not match the question's client; the join test
        // uses this to pass 999.
        Answer a{0, clientID, questionID, "Yes", createdAt, "active", createdAt};
        EXPECT_FALSE(Create(a, db()));
        return a;
    }
    // One row of every client-owned kind under `clientID`.
    void addOwnedRows(std::int64_t clientID, std::int64_t createdAt, const std::string& planDate) {
        // The order of inserts follows the references: the schedule needs the customer's and
        // service's ids, the payment needs the schedule's, and the answer needs the question's.
        // Called on a fresh file, the first call gives id 1 to each of the six kinds and the
        // second gives id 2, which the scoping tests count on.
        const Customer cu = addCustomer(clientID, createdAt);
        Service s{0, clientID, "Cut", 25.5, "Short", "30m", createdAt};
        ASSERT_FALSE(Create(s, db()));
        // planDate reaches the schedule alone; the payment date below is a fixed text. Schedules
        // are listed by plan date and the other kinds by createdAt, so callers can set the two
        // orders separately.
        Schedule sc{0,        clientID, cu.CustomerID, s.ServiceID,
                    planDate, "10:00",  "pending",     createdAt};
        ASSERT_FALSE(Create(sc, db()));
        Payment p{0,    clientID,     cu.CustomerID, sc.ScheduleID, true,
                  25.5, "2024-05-01", "cash",        createdAt};
        ASSERT_FALSE(Create(p, db()));
        const Question q = addQuestion(clientID, cu.CustomerID, createdAt);
        addAnswer(clientID, q.QuestionID, createdAt);
    }

    std::vector<std::string> statements_;  // outlives the connections that write to it
    std::string dir_;
    std::shared_ptr<Database> handle_;
};

TEST_F(CrudTest, StatementTextsAndBindingOrder) {
    // Comparison is exact, so the newlines and tabs are part of the expected text. The constant
    // ends right after "account_id = " so that a case can append the account and, when a question
    // is given, the second condition.
    const std::string kAnswers =
        "\n\t\tSELECT"
        "\n\t\t\ta.answer_id, a.client_id, a.question_id, a.answer, a.timestamp, a.status, "
        "a.created_at,"
        "\n\t\t\tc.name as client_name,"
        "\n\t\t\tcu.name as customer_name,"
        "\n\t\t\tq.question as question_text"
        "\n\t\tFROM answers a"
        "\n\t\tJOIN questions q ON a.question_id = q.question_id"
        "\n\t\tJOIN customers cu ON q.customer_id = cu.customer_id"
        "\n\t\tJOIN clients c ON q.client_id = c.client_id"
        "\n\t\tWHERE c.account_id = ";
    // The parenthesis is left open on purpose: a case adds the account id and the closing one, as
    // in kOwned + "3)". This subquery is how the kinds without an account column are tied to an
    // account, through the client that owns them.
    const std::string kOwned = "client_id IN (SELECT client_id FROM clients WHERE account_id = ";
    // The four optional texts are wrapped in COALESCE, so a NULL in them reads as an empty string.
    // The customer columns below have no such wrapping, and a NULL phone there is an error.
    const std::string kClientCols =
        "SELECT client_id, account_id, name, COALESCE(phone,''), COALESCE(email,''), "
        "COALESCE(address,''), COALESCE(notes,''), created_at FROM clients";
    const std::string kCustomers =
        "SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at FROM "
        "customers";
    const std::string kServices =
        "SELECT service_id, client_id, name, price, description, duration, created_at FROM "
        "services";
    const std::string kSchedules =
        "SELECT schedule_id, client_id, customer_id, service_id, plan_date, time, status, "
        "created_at FROM scheduling";
    const std::string kPayments =
        "SELECT payment_id, client_id, customer_id, schedule_id, has_paid, amount, payment_date, "
        "payment_method, created_at FROM payments";
    const std::string kQuestions =
        "SELECT question_id, client_id, customer_id, question, timestamp, status, created_at "
        "FROM questions";

    // One call and the single statement it must produce, with values filled in. The call's result
    // is dropped because the case judges the statement sent, not whether it matched a row.
    struct Case {
        const char* name;
        std::function<void(Database&)> run;
        std::string want;
    };
    // Neighbouring arguments have different values so that swapped bindings show: account 3,
    // client 4, customer 5, limit 20, offset 40. In the lists with optional filters a condition is
    // left out when its id is 0, and the customer case with account -3 shows that negative
    // accounts are treated alike. The answer list differs and compares with account 0 literally.
    // By-id updates pass a record whose own id is 9 together with the id 5, and the text must show
    // 5. The order of conditions also differs between kinds and is pinned as it stands.
    const Case cases[] = {
        {"create client",
         [](Database& d) {
             Client c{0, 3, "N", "P", "E", "A", "", 100};
             (void)Create(c, d);
         },
         "INSERT INTO clients (account_id, name, phone, email, address, notes, created_at) "
         "VALUES (3, 'N', 'P', 'E', 'A', '', 100)"},
        {"create customer",
         [](Database& d) {
             Customer c{0, 4, "N", "P", "B", "I", 100};
             (void)Create(c, d);
         },
         "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
         "VALUES (4, 'N', 'P', 'B', 'I', 100)"},
        {"create service",
         [](Database& d) {
             Service s{0, 4, "N", 12.5, "D", "T", 100};
             (void)Create(s, d);
         },
         "INSERT INTO services (client_id, name, price, description, duration, created_at) "
         "VALUES (4, 'N', 12.5, 'D', 'T', 100)"},
        {"create schedule",
         [](Database& d) {
             Schedule s{0, 4, 5, 6, "PD", "T", "S", 100};
             (void)Create(s, d);
         },
         "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
         "created_at) VALUES (4, 5, 6, 'PD', 'T', 'S', 100)"},
        {"create payment",
         [](Database& d) {
             Payment p{0, 4, 5, 6, true, 7.5, "D", "M", 100};
             (void)Create(p, d);
         },
         "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
         "payment_date, payment_method, created_at) VALUES (4, 5, 6, 1, 7.5, 'D', 'M', 100)"},
        {"create unpaid payment",
         [](Database& d) {
             // A payment with no appointment stores 0 rather than NULL for it, and false is
             // written as 0. The amount is bound as a floating-point value even when it is whole,
             // hence 0.0 in the expected text.
             Payment p{0, 4, 5, 0, false, 0, "", "", 100};
             (void)Create(p, d);
         },
         "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
         "payment_date, payment_method, created_at) VALUES (4, 5, 0, 0, 0.0, '', '', 100)"},
        {"create question",
         [](Database& d) {
             // Timestamp 90 and created_at 100 differ, so exchanging the two bindings would change
             // the recorded text.
             Question q{0, 4, 5, "Q", 90, "S", 100};
             (void)Create(q, d);
         },
         "INSERT INTO questions (client_id, customer_id, question, timestamp, status, "
         "created_at) VALUES (4, 5, 'Q', 90, 'S', 100)"},
        {"create answer",
         [](Database& d) {
             Answer a{0, 4, 7, "A", 90, "S", 100};
             (void)Create(a, d);
         },
         "INSERT INTO answers (client_id, question_id, answer, timestamp, status, created_at) "
         "VALUES (4, 7, 'A', 90, 'S', 100)"},
        {"update client",
         [](Database& d) {
             (void)Update(Client{8, 3, "N", "P", "E", "A", "O", 100}, d);
         },
         "UPDATE clients SET name = 'N', phone = 'P', email = 'E', address = 'A', notes = 'O' "
         "WHERE client_id = 8 AND account_id = 3"},
        {"delete client",
         [](Database& d) {
             (void)Delete(Client{8, 3, "", "", "", "", "", 0}, d);
         },
         "DELETE FROM clients WHERE client_id = 8 AND account_id = 3"},
        {"client by id", [](Database& d) { (void)GetClientByID(d, 3, 8); },
         kClientCols + " WHERE client_id = 8 AND account_id = 3"},
        {"clients of account", [](Database& d) { (void)ListClients(d, 3, 20, 40); },
         kClientCols + " WHERE account_id = 3 ORDER BY created_at DESC LIMIT 20 OFFSET 40"},
        {"clients unscoped", [](Database& d) { (void)ListClients(d, 0, -1, -2); },
         kClientCols + " ORDER BY created_at DESC LIMIT -1 OFFSET -2"},
        {"customers both filters", [](Database& d) { (void)ListCustomers(d, 3, 4, 20, 40); },
         kCustomers + " WHERE client_id = 4 AND " + kOwned +
             "3) ORDER BY created_at DESC LIMIT 20 OFFSET 40"},
        {"customers of account", [](Database& d) { (void)ListCustomers(d, 3, 0, 20, 0); },
         kCustomers + " WHERE " + kOwned + "3) ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"customers of client", [](Database& d) { (void)ListCustomers(d, -3, 4, 20, 0); },
         kCustomers + " WHERE client_id = 4 ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"customers unfiltered", [](Database& d) { (void)ListCustomers(d, 0, 0, 20, 0); },
         kCustomers + " ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"services both filters", [](Database& d) { (void)ListServices(d, 3, 4, 20, 40); },
         kServices + " WHERE client_id = 4 AND " + kOwned +
             "3) ORDER BY created_at DESC LIMIT 20 OFFSET 40"},
        {"services unfiltered", [](Database& d) { (void)ListServices(d, 0, 0, 20, 0); },
         kServices + " ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"schedules all filters", [](Database& d) { (void)ListSchedules(d, 3, 4, 5, 20, 40); },
         kSchedules + " WHERE " + kOwned +
             "3) AND client_id = 4 AND customer_id = 5 ORDER BY plan_date DESC LIMIT 20 OFFSET "
             "40"},
        {"schedules of customer", [](Database& d) { (void)ListSchedules(d, 0, 0, 5, 20, 0); },
         kSchedules + " WHERE customer_id = 5 ORDER BY plan_date DESC LIMIT 20 OFFSET 0"},
        {"schedules unfiltered", [](Database& d) { (void)ListSchedules(d, 0, 0, 0, 20, 0); },
         kSchedules + " ORDER BY plan_date DESC LIMIT 20 OFFSET 0"},
        {"payments both filters", [](Database& d) { (void)ListPayments(d, 3, 4, 20, 40); },
         kPayments + " WHERE " + kOwned +
             "3) AND client_id = 4 ORDER BY created_at DESC LIMIT 20 OFFSET 40"},
        {"payments unfiltered", [](Database& d) { (void)ListPayments(d, 0, 0, 20, 0); },
         kPayments + " ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"questions both filters", [](Database& d) { (void)ListQuestions(d, 3, 4, 20, 40); },
         kQuestions + " WHERE " + kOwned +
             "3) AND client_id = 4 ORDER BY created_at DESC LIMIT 20 OFFSET 40"},
        {"questions of client", [](Database& d) { (void)ListQuestions(d, 0, 4, 20, 0); },
         kQuestions + " WHERE client_id = 4 ORDER BY created_at DESC LIMIT 20 OFFSET 0"},
        {"answers of question", [](Database& d) { (void)ListAnswersWithDetails(d, 3, 7, 20, 40); },
         kAnswers + "3 AND a.question_id = 7 ORDER BY a.created_at DESC LIMIT 20 OFFSET 40"},
        {"answers of account 0", [](Database& d) { (void)ListAnswersWithDetails(d, 0, 0, 20, 0); },
         kAnswers + "0 ORDER BY a.created_at DESC LIMIT 20 OFFSET 0"},
        {"client check", [](Database& d) { (void)FindInAccount<Client>(d, 3, 4); },
         "SELECT client_id FROM clients WHERE client_id = 4 AND account_id = 3"},
        {"customer check", [](Database& d) { (void)FindInAccount<Customer>(d, 3, 5); },
         "SELECT customer_id FROM customers WHERE customer_id = 5 AND " + kOwned + "3)"},
        {"customer by id", [](Database& d) { (void)GetByID<Customer>(d, 3, 5); },
         kCustomers + " WHERE customer_id = 5 AND " + kOwned + "3)"},
        {"update customer",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Customer{9, 4, "N", "P", "B", "I", 100});
         },
         "UPDATE customers SET client_id = 4, name = 'N', phone = 'P', birth_date = 'B', "
         "instagram = 'I' WHERE customer_id = 5 AND " +
             kOwned + "3)"},
        {"delete customer", [](Database& d) { (void)DeleteByID<Customer>(d, 3, 5); },
         "DELETE FROM customers WHERE customer_id = 5 AND " + kOwned + "3)"},
        {"service by id", [](Database& d) { (void)GetByID<Service>(d, 3, 5); },
         kServices + " WHERE service_id = 5 AND " + kOwned + "3)"},
        {"update service",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Service{9, 4, "N", 12.5, "D", "T", 100});
         },
         "UPDATE services SET client_id = 4, name = 'N', price = 12.5, description = 'D', "
         "duration = 'T' WHERE service_id = 5 AND " +
             kOwned + "3)"},
        {"delete service", [](Database& d) { (void)DeleteByID<Service>(d, 3, 5); },
         "DELETE FROM services WHERE service_id = 5 AND " + kOwned + "3)"},
        {"update schedule",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Schedule{9, 4, 6, 7, "PD", "T", "S", 100});
         },
         "UPDATE scheduling SET client_id = 4, customer_id = 6, service_id = 7, plan_date = 'PD', "
         "time = 'T', status = 'S' WHERE schedule_id = 5 AND " +
             kOwned + "3)"},
        {"schedule check", [](Database& d) { (void)FindInAccount<Schedule>(d, 3, 5); },
         "SELECT schedule_id FROM scheduling WHERE schedule_id = 5 AND " + kOwned + "3)"},
        {"payment by id", [](Database& d) { (void)GetByID<Payment>(d, 3, 5); },
         kPayments + " WHERE payment_id = 5 AND " + kOwned + "3)"},
        {"update payment keeps its appointment",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Payment{9, 4, 6, 7, true, 7.5, "D", "M", 100});
         },
         "UPDATE payments SET client_id = 4, customer_id = 6, has_paid = 1, amount = 7.5, "
         "payment_date = 'D', payment_method = 'M' WHERE payment_id = 5 AND " +
             kOwned + "3)"},
        {"update question keeps its timestamp",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Question{9, 4, 6, "Q", 90, "S", 100});
         },
         "UPDATE questions SET client_id = 4, customer_id = 6, question = 'Q', status = 'S' "
         "WHERE question_id = 5 AND " +
             kOwned + "3)"},
        {"delete question", [](Database& d) { (void)DeleteByID<Question>(d, 3, 5); },
         "DELETE FROM questions WHERE question_id = 5 AND " + kOwned + "3)"},
        {"answer by id", [](Database& d) { (void)GetByID<Answer>(d, 3, 5); },
         "SELECT answer_id, client_id, question_id, answer, timestamp, status, created_at FROM "
         "answers WHERE answer_id = 5 AND " +
             kOwned + "3)"},
        {"update answer writes question and text only",
         [](Database& d) {
             (void)UpdateByID(d, 3, 5, Answer{9, 4, 7, "A", 90, "S", 100});
         },
         "UPDATE answers SET question_id = 7, answer = 'A' WHERE answer_id = 5 AND " + kOwned +
             "3)"},
    };
    // Tracing starts after SetUp has opened the database, so statements run during opening are not
    // recorded.
    traceStatements();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, the previous case's statement would still be in the list and the count
        // below would be wrong.
        statements_.clear();
        c.run(db());
        // Exactly one statement is required, so an extra lookup before or after the main one fails
        // the case. The check is fatal because the next line indexes the first entry.
        ASSERT_EQ(statements_.size(), 1u);
        EXPECT_EQ(statements_[0], c.want);
    }
}

TEST_F(CrudTest, CreateWritesBackIdsThatListsShow) {
    // This extra client makes the client under test number 2 while its account is 1, so mixing up
    // client id and account id would be noticed in the rows that follow.
    Client first = addClient(1, "First", 100);
    Client c = addClient(1, "Salon", 200);
    EXPECT_EQ(first.ClientID, 1);
    EXPECT_EQ(c.ClientID, 2);
    Customer cu{0, c.ClientID, "Ann", "123", "1990-01-02", "@ann", 300};
    Service s{0, c.ClientID, "Cut", 25.5, "Short", "30m", 300};
    ASSERT_FALSE(Create(cu, db()));
    ASSERT_FALSE(Create(s, db()));
    // The ids written back by the two Create calls above are used here, so those calls must come
    // first. The same holds for the payment after the schedule and for the answer after the
    // question.
    Schedule sc{0, c.ClientID, cu.CustomerID, s.ServiceID, "2024-05-01", "10:00", "done", 300};
    ASSERT_FALSE(Create(sc, db()));
    Payment paid{0,      c.ClientID, cu.CustomerID, sc.ScheduleID, true, 25.5, "2024-05-01",
                 "cash", 300};
    // The second payment takes the opposite edge values: no appointment, not paid and an empty
    // date. Its earlier creation time, 200 against 300, puts it after the paid one in the list
    // although its id is higher.
    Payment unpaid{0, c.ClientID, cu.CustomerID, 0, false, 10, "", "card", 200};
    ASSERT_FALSE(Create(paid, db()));
    ASSERT_FALSE(Create(unpaid, db()));
    // Timestamp 290 and creation time 300 are kept apart, so a reader that fills one from the
    // other's column fails the comparison below. The answer does the same with 295 and 300.
    Question q{0, c.ClientID, cu.CustomerID, "Open on Sunday?", 290, "pending", 300};
    ASSERT_FALSE(Create(q, db()));
    Answer a{0, c.ClientID, q.QuestionID, "Yes", 295, "active", 300};
    ASSERT_FALSE(Create(a, db()));
    // Each table counts its own ids: the kinds have one row each and so get 1, apart from
    // payments, where the second row gets 2.
    EXPECT_EQ(Ids({cu.CustomerID, s.ServiceID, sc.ScheduleID, paid.PaymentID, unpaid.PaymentID,
                   q.QuestionID, a.AnswerID}),
              Ids({1, 1, 1, 1, 2, 1, 1}));

    auto clients = ListClients(db(), 1, 20, 0);
    // Client 2 was created at 200 and client 1 at 100, so newest first gives 2 then 1. The fatal
    // check also guards the index into rows on the next line.
    ASSERT_EQ(ids(clients, &Client::ClientID), Ids({2, 1}));
    EXPECT_EQ(fields(clients.rows[0]), fields(c));
    auto customers = ListCustomers(db(), 1, 0, 20, 0);
    ASSERT_EQ(customers.rows.size(), 1u);
    EXPECT_EQ(fields(customers.rows[0]), fields(cu));
    auto services = ListServices(db(), 1, 0, 20, 0);
    ASSERT_EQ(services.rows.size(), 1u);
    EXPECT_EQ(fields(services.rows[0]), fields(s));
    auto schedules = ListSchedules(db(), 1, 0, 0, 20, 0);
    ASSERT_EQ(schedules.rows.size(), 1u);
    EXPECT_EQ(fields(schedules.rows[0]), fields(sc));
    auto payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(payments, &Payment::PaymentID), Ids({1, 2}));
    EXPECT_EQ(fields(payments.rows[0]), fields(paid));
    EXPECT_EQ(fields(payments.rows[1]), fields(unpaid));
    auto questions = ListQuestions(db(), 1, 0, 20, 0);
    ASSERT_EQ(questions.rows.size(), 1u);
    EXPECT_EQ(fields(questions.rows[0]), fields(q));
    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_EQ(answers.rows.size(), 1u);
    // The joined row adds three names to the answer's own columns. They are compared with the
    // records inserted above, which shows that each name comes from the intended table and not
    // from another one with a name column.
    const AnswerWithDetails& got = answers.rows[0];
    EXPECT_EQ(
        std::tie(got.AnswerID, got.ClientID, got.QuestionID, got.Answer, got.Timestamp, got.Status,
                 got.CreatedAt, got.ClientName, got.CustomerName, got.QuestionText),
        std::tie(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status, a.CreatedAt,
                 c.Name, cu.Name, q.Question));
}

TEST_F(CrudTest, FailedCreateKeepsIdAndPassesEngineError) {
    // Removing the table makes both the insert and the list fail inside SQLite, with no need to
    // simulate an error.
    exec("DROP TABLE answers");
    // The id starts at a recognisable 42 so the test can tell that a failed Create leaves it
    // alone; an id is written back only on success.
    Answer a{42, 1, 1, "Yes", 1, "active", 1};
    Err err = Create(a, db());
    ASSERT_TRUE(err);
    // The text has three parts: SQLite's general message for the result code, its detailed message
    // for this failure, and the code itself in parentheses. The list below reports the same text,
    // so reads and writes format errors alike.
    EXPECT_EQ(err->text, "SQL logic error: no such table: answers (1)");
    EXPECT_EQ(a.AnswerID, 42);
    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_TRUE(answers.err);
    EXPECT_EQ(answers.err->text, "SQL logic error: no such table: answers (1)");
    EXPECT_TRUE(answers.rows.empty());
}

TEST_F(CrudTest, AccountScopingAndFilters) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 200);
    // The two calls must stay in this order and on a fresh file, because the cases below name rows
    // by literal ids. Account 1 then owns id 1 of each kind and account 2 owns id 2.
    addOwnedRows(mine.ClientID, 100, "2024-05-01");          // every kind gets id 1
    addOwnedRows(theirs.ClientID, 200, "2024-05-02");        // and id 2
    const Customer other = addCustomer(mine.ClientID, 300);  // customer 3, no rows of its own
    // This gives the customer filter something to separate: customer 3 has schedule 3 alone,
    // customer 1 has schedule 1. Its plan date is the latest of the three, so it leads the
    // schedule lists.
    Schedule sc{0, mine.ClientID, other.CustomerID, 1, "2024-06-01", "", "", 300};  // schedule 3
    ASSERT_FALSE(Create(sc, db()));

    // Each list call is wrapped in a function so that it runs inside the loop, under the trace
    // that names its case, instead of while the table is being built.
    struct Case {
        const char* name;
        std::function<Ids()> listed;
        Ids want;
    };
    Database& d = db();
    // Client 2 belongs to account 2, so asking for it as account 1 gives an empty list and no
    // error. Account 0 lifts the account condition in most lists: schedules then come as 3, 2, 1
    // by plan dates 2024-06-01, 2024-05-02 and 2024-05-01. For answers, 0 is compared like any
    // other account, and as no client here has it the list is empty.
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

TEST_F(CrudTest, PagingFollowsTheEngine) {
    const Client c = addClient(1, "Salon", 100);
    // Creation times are out of step with ids so that order by time and order by id differ: newest
    // first is 2 (300), 3 (200), 1 (100).
    for (std::int64_t t : {100, 300, 200}) addCustomer(c.ClientID, t);  // ids 1, 2, 3

    struct Case {
        const char* name;
        std::int64_t limit, offset;
        Ids want;
    };
    // Limit and offset go to SQLite unchanged, and its rules apply: a negative limit means no
    // limit and a negative offset means 0. Starting from 2, 3, 1, limit -1 with offset 1 skips the
    // first and gives 3, 1, while limit 2 with offset -5 gives 2, 3. An offset equal to the row
    // count gives an empty page, not an error.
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

// Each list's index holds its scope and then its ordering column, so the
// engine reads every client's rows newest first and stops once the page is
// full. Without statistics the plan does not depend on the rows, so one file
// shows it for every file: no list reads a whole table, whatever other
// accounts the file holds.
TEST_F(CrudTest, ListsSearchIndexesThatHoldTheirOrder) {
    // Clients a and b share account 1 and their rows interleave in time, so a list that simply
    // joined one client's rows to the next one's would come out in the wrong order. The third
    // client's rows are the newest of all and must not appear.
    const Client a = addClient(1, "A", 100);
    const Client b = addClient(1, "B", 100);
    const Client other = addClient(2, "Other", 100);
    // Client a gets ids 1 to 3 and client b ids 4 to 6 in each table. Dividing by 10 gives one
    // digit, so time 40 becomes plan date 2024-01-04 and both orders agree; times of 100 or more
    // would break the date format.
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
    // The expected steps are SQLite's own plan wording, with index and column names included, so
    // renaming an index or changing its leading column means changing these texts. Lists by
    // account for client-owned kinds still search by client_id, since the account is turned into
    // client ids by the subquery. In the answer plans "a" is the table alias used in the query.
    const Case cases[] = {
        {"clients", [](Database& d) { (void)ListClients(d, 1, 20, 0); },
         "SEARCH clients USING INDEX clients_account_created (account_id=?)"},
        {"customers", [](Database& d) { (void)ListCustomers(d, 1, 0, 20, 0); },
         "SEARCH customers USING INDEX customers_client_created (client_id=?)"},
        {"customers of a client",
         [&](Database& d) { (void)ListCustomers(d, 1, a.ClientID, 20, 0); },
         "SEARCH customers USING INDEX customers_client_created (client_id=?)"},
        {"services", [](Database& d) { (void)ListServices(d, 1, 0, 20, 0); },
         "SEARCH services USING INDEX services_client_created (client_id=?)"},
        {"appointments", [](Database& d) { (void)ListSchedules(d, 1, 0, 0, 20, 0); },
         "SEARCH scheduling USING INDEX scheduling_client_plan_date (client_id=?)"},
        {"appointments of a customer", [](Database& d) { (void)ListSchedules(d, 1, 0, 1, 20, 0); },
         "SEARCH scheduling USING INDEX scheduling_customer_id (customer_id=?)"},
        {"payments", [](Database& d) { (void)ListPayments(d, 1, 0, 20, 0); },
         "SEARCH payments USING INDEX payments_client_created (client_id=?)"},
        {"questions", [](Database& d) { (void)ListQuestions(d, 1, 0, 20, 0); },
         "SEARCH questions USING INDEX questions_client_created (client_id=?)"},
        {"answers", [](Database& d) { (void)ListAnswersWithDetails(d, 1, 0, 20, 0); },
         "SEARCH a USING INDEX answers_question_created (question_id=?)"},
        {"answers of a question", [](Database& d) { (void)ListAnswersWithDetails(d, 1, 1, 20, 0); },
         "SEARCH a USING INDEX answers_question_created (question_id=?)"},
    };
    // The text is recorded with its placeholders so that what gets explained is the statement as
    // the list prepares it, not a variant with literal values.
    traceStatements(recordText);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        statements_.clear();
        k.run(db());
        ASSERT_EQ(statements_.size(), 1u);
        // This has to be a copy. The query below runs on a traced connection and so appends to
        // statements_ itself, which may move the stored strings.
        const std::string sql = statements_.front();
        std::vector<std::string> plan;
        // The placeholders are left unbound: the statement is planned and not executed, so their
        // values are not needed.
        Rows rows = db().query("EXPLAIN QUERY PLAN " + sql, std::span<const Value>{});
        while (rows.next()) {
            // SQLite returns four columns for each plan step: the step's id, its parent's id, an
            // unused number and the readable description. All four are scanned to match the row,
            // but just the description is kept.
            std::int64_t id = 0, parent = 0, unused = 0;
            std::string detail;
            ASSERT_FALSE(rows.scan(id, parent, unused, detail));
            plan.push_back(detail);
        }
        // The loop ends both at the last row and on an error, so the two are told apart here.
        // Otherwise a failed explain would look like a short plan.
        ASSERT_FALSE(rows.err()) << rows.err()->text;
        // SQLite writes SCAN for a step that walks a whole table or index and SEARCH for one that
        // goes straight to the matching part.
        for (const std::string& step : plan) EXPECT_FALSE(step.starts_with("SCAN ")) << step;
        EXPECT_NE(std::find(plan.begin(), plan.end(), k.search), plan.end())
            << ::testing::PrintToString(plan);
    }

    // Read client by client, the rows still come newest first across clients.
    EXPECT_EQ(ids(ListPayments(db(), 1, 0, 3, 1), &Payment::PaymentID), (Ids{3, 5, 2}));
    // The plan dates follow the same times, so the first four of that order are 6, 3, 5, 2.
    EXPECT_EQ(ids(ListSchedules(db(), 1, 0, 0, 4, 0), &Schedule::ScheduleID), (Ids{6, 3, 5, 2}));
}

TEST_F(CrudTest, SchedulesOrderByPlanDateTextWithEmptyLast) {
    const Client c = addClient(1, "Salon", 100);
    // The dates are compared as text, which matches calendar order only because they are written
    // year first with fixed widths. An empty text sorts below any other, so in descending order it
    // comes last: 3, 1, 4, 2.
    for (const char* date : {"2024-03-01", "", "2024-12-31", "2023-01-15"}) {
        // No customer or service with id 1 exists here and the insert still succeeds, so these
        // references are not enforced. All creation times are equal, which leaves the plan date
        // alone to decide the order.
        Schedule s{0, c.ClientID, 1, 1, date, "", "pending", 100};
        ASSERT_FALSE(Create(s, db()));
    }
    EXPECT_EQ(ids(ListSchedules(db(), 1, 0, 0, 20, 0), &Schedule::ScheduleID), Ids({3, 1, 4, 2}));
}

TEST_F(CrudTest, HasPaidIsTrueOnlyForOne) {
    addClient(1, "Salon", 100);
    // Raw SQL is needed because the record's boolean can write only 0 or 1. The times 300, 200 and
    // 100 keep the rows in id order when listed, so rows 0, 1 and 2 hold has_paid values 0, 1 and
    // 2.
    exec(
        "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
        "payment_date, payment_method, created_at) VALUES "
        "(1, 1, 0, 0, 1, '', '', 300), (1, 1, 0, 1, 1, '', '', 200), (1, 1, 0, 2, 1, '', '', 100)");
    auto payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(payments, &Payment::PaymentID), Ids({1, 2, 3}));
    EXPECT_FALSE(payments.rows[0].HasPaid);
    EXPECT_TRUE(payments.rows[1].HasPaid);
    // A stored 2 reads as false: the flag is an exact comparison with 1, not a test for non-zero.
    EXPECT_FALSE(payments.rows[2].HasPaid);

    exec(
        "INSERT INTO payments (client_id, customer_id, schedule_id, created_at) VALUES (1, 1, 0, "
        "400)");
    // The update forces NULL whatever value the insert left in the column. The row has id 4, and
    // its creation time 400 makes it the first one the list reads.
    exec("UPDATE payments SET has_paid = NULL WHERE payment_id = 4");
    payments = ListPayments(db(), 1, 0, 20, 0);
    ASSERT_TRUE(payments.err);
    // Column indexes count from 0 in select order: payment_id, client_id, customer_id,
    // schedule_id, has_paid. So has_paid is 4.
    EXPECT_EQ(payments.err->text,
              "sql: Scan error on column index 4, name \"has_paid\": converting NULL to int is "
              "unsupported");
}

TEST_F(CrudTest, SignUpClientReadsWithEmptyTexts) {
    // Phone, email, address and notes are not given. The client must still be readable, which the
    // COALESCE calls in the client queries provide by turning NULL into an empty text.
    exec("INSERT INTO clients (account_id, name, created_at) VALUES (1, 'Signup', 100)");
    const Client want{1, 1, "Signup", "", "", "", "", 100};

    auto clients = ListClients(db(), 1, 20, 0);
    ASSERT_EQ(ids(clients, &Client::ClientID), Ids({1}));
    EXPECT_EQ(fields(clients.rows[0]), fields(want));
    // The list and the by-id read are separate statements, so both are checked for the same
    // treatment of missing texts.
    auto got = GetClientByID(db(), 1, 1);
    ASSERT_FALSE(got.err) << got.err->text;
    ASSERT_TRUE(got.record);
    EXPECT_EQ(fields(*got.record), fields(want));
}

TEST_F(CrudTest, GetClientByIDFindsNoOtherAccountsClient) {
    addClient(1, "Mine", 100);
    addClient(2, "Theirs", 100);
    struct Case {
        const char* name;
        std::int64_t accountID, id;
    };
    // The three cases end in the same error, so a caller cannot tell a missing client from one
    // owned by somebody else. Account 0 gives no wider view here, unlike in ListClients: client 1
    // exists but is not returned.
    const Case cases[] = {
        {"missing id", 1, 9}, {"another account's client", 1, 2}, {"account 0", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = GetClientByID(db(), c.accountID, c.id);
        EXPECT_FALSE(got.record);
        ASSERT_TRUE(got.err);
        EXPECT_EQ(got.err->text, "sql: no rows in result set");
    }
}

TEST_F(CrudTest, NullPhoneFailsTheWholeCustomerList) {
    const Client c = addClient(1, "Salon", 100);
    // The literal client id 1 is the client just added. Leaving out the phone stores NULL, and the
    // customer query has no fallback for it.
    exec("INSERT INTO customers (client_id, name, created_at) VALUES (1, 'NoPhone', 100)");
    addCustomer(c.ClientID, 200);  // read before the failing row, then dropped
    auto customers = ListCustomers(db(), 1, 0, 20, 0);
    // One unreadable row fails the whole list. The valid customer was created later, at 200
    // against 100, so it had already been read when the error came; the result is still empty, so
    // callers do not see a partial page.
    ASSERT_TRUE(customers.err);
    EXPECT_EQ(customers.err->text,
              "sql: Scan error on column index 3, name \"phone\": converting NULL to string is "
              "unsupported");
    EXPECT_TRUE(customers.rows.empty());
}

TEST_F(CrudTest, DeletedClientsRowsLeaveScopedLists) {
    const Client gone = addClient(1, "Gone", 100);
    addOwnedRows(gone.ClientID, 100, "2024-05-01");
    // Delete removes the client's row and leaves the rows that refer to it. They drop out of the
    // account's lists because the subquery on clients no longer yields their client id.
    ASSERT_FALSE(Delete(gone, db()));
    EXPECT_FALSE(GetClientByID(db(), 1, gone.ClientID).record);

    // The list takes the account as an argument so that the same case can be asked twice, once
    // scoped to account 1 and once unscoped with 0.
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
        // The scoped and unscoped results together show that the row is hidden and not removed.
        // Braces here build a list of elements, so Ids{1} on the next line is one id of value 1.
        EXPECT_EQ(c.listed(1), Ids{});
        EXPECT_EQ(c.listed(0), Ids{1});  // the row itself stays
    }
    // Answers are checked apart from the table because their list has no unscoped form: it joins
    // on clients, so without the client's row the answer cannot appear.
    EXPECT_EQ(ids(ListAnswersWithDetails(d, 1, 0, 20, 0), &AnswerWithDetails::AnswerID), Ids{});
}

TEST_F(CrudTest, AnswerListJoinsThroughTheQuestion) {
    const Client c = addClient(1, "Salon", 100);
    // Both this client and the lost customer below are deleted later in the test, after questions
    // have been asked for them. Each broken answer lacks exactly one link, so dropping any one of
    // the three joins' conditions is traced to its own row.
    const Client lostClient = addClient(1, "Lost", 100);
    const Customer cu = addCustomer(c.ClientID, 100);
    const Customer lostCustomer = addCustomer(c.ClientID, 100);

    // The answer's own client_id names a client of no account; the question's counts.
    const Question asked = addQuestion(c.ClientID, cu.CustomerID, 100);
    const Answer kept = addAnswer(999, asked.QuestionID, 100);
    const Question removed = addQuestion(c.ClientID, cu.CustomerID, 100);
    addAnswer(c.ClientID, removed.QuestionID, 100);
    const Question ofLostCustomer = addQuestion(c.ClientID, lostCustomer.CustomerID, 100);
    addAnswer(c.ClientID, ofLostCustomer.QuestionID, 100);
    // The question belongs to the lost client but names a customer that stays, so the missing
    // client is the sole reason for its answer to be left out.
    const Question ofLostClient = addQuestion(lostClient.ClientID, cu.CustomerID, 100);
    addAnswer(c.ClientID, ofLostClient.QuestionID, 100);
    addAnswer(c.ClientID, 77, 100);  // question never existed

    // The rows are removed after the answers have been added, which leaves the answers with ids
    // that lead nowhere. Since the joins are inner joins, such an answer is left out of the list
    // without an error.
    exec("DELETE FROM questions WHERE question_id = " + std::to_string(removed.QuestionID));
    exec("DELETE FROM customers WHERE customer_id = " + std::to_string(lostCustomer.CustomerID));
    ASSERT_FALSE(Delete(lostClient, db()));

    auto answers = ListAnswersWithDetails(db(), 1, 0, 20, 0);
    ASSERT_EQ(ids(answers, &AnswerWithDetails::AnswerID), Ids{kept.AnswerID});
    // The id 999 is the answer's own column, while the name "Salon" comes from the question's
    // client. The two need not describe the same client.
    EXPECT_EQ(answers.rows[0].ClientID, 999);
    EXPECT_EQ(answers.rows[0].ClientName, "Salon");
    EXPECT_EQ(answers.rows[0].CustomerName, "Ann");
    EXPECT_EQ(answers.rows[0].QuestionText, "Open on Sunday?");
}

TEST_F(CrudTest, UpdateChangesOnlyTheAccountsClient) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 100);

    // The record carries account 2's client id together with account 1. The update's condition
    // needs both to match, so it changes no row, and that is reported as success and not as an
    // error. The stored client is therefore read back to prove it unchanged.
    const Client intrusion{theirs.ClientID, 1, "Taken", "1", "2", "3", "4", 999};
    EXPECT_FALSE(Update(intrusion, db()));
    auto got = GetClientByID(db(), 2, theirs.ClientID);
    ASSERT_TRUE(got.record);
    EXPECT_EQ(fields(*got.record), fields(theirs));

    // Creation time 999 is a decoy: the update does not write that column, so the record read back
    // must have the original time and otherwise the edited values.
    const Client edit{mine.ClientID, 1, "Renamed", "1", "2", "3", "4", 999};
    EXPECT_FALSE(Update(edit, db()));
    got = GetClientByID(db(), 1, mine.ClientID);
    ASSERT_TRUE(got.record);
    EXPECT_EQ(fields(*got.record),
              fields(Client{mine.ClientID, 1, "Renamed", "1", "2", "3", "4", mine.CreatedAt}));
}

// Reading, changing and deleting one record of `kind` by its id reach the
// account's own record only; `edit` changes the updatable fields.
template <class T>
void expectScopedByID(Database& d, T mine, T theirs, std::int64_t T::*id, const T& edit) {
    // The helper takes for granted that mine belongs to account 1 and theirs to account 2, and
    // that both are already stored with their ids filled in. Any kind works that has a fields
    // overload and a CreatedAt member.
    auto got = GetByID<T>(d, 1, mine.*id);
    ASSERT_FALSE(got.err) << got.err->text;
    EXPECT_EQ(fields(*got.record), fields(mine));

    got = GetByID<T>(d, 1, theirs.*id);
    EXPECT_FALSE(got.record);
    ASSERT_TRUE(got.err);
    EXPECT_EQ(got.err->text, "sql: no rows in result set");
    // FindInAccount returns just an error, or none when the record exists in the account. Another
    // account's record gives the same text as a missing one.
    EXPECT_EQ(FindInAccount<T>(d, 1, theirs.*id)->text, "sql: no rows in result set");
    EXPECT_FALSE(FindInAccount<T>(d, 1, mine.*id));
    // Id 0 is not treated as "nothing to check": it is looked up like any other id and is not
    // found.
    EXPECT_TRUE(FindInAccount<T>(d, 1, 0));

    // Changing or deleting a foreign record reports no error even though no row matches. The read
    // as account 2 that follows is what shows that neither call touched it.
    EXPECT_FALSE(UpdateByID(d, 1, theirs.*id, edit));
    EXPECT_FALSE(DeleteByID<T>(d, 1, theirs.*id));
    got = GetByID<T>(d, 2, theirs.*id);
    ASSERT_TRUE(got.record);
    EXPECT_EQ(fields(*got.record), fields(theirs));

    // An update writes the edit's changeable fields, never the id or created_at.
    EXPECT_FALSE(UpdateByID(d, 1, mine.*id, edit));
    got = GetByID<T>(d, 1, mine.*id);
    ASSERT_TRUE(got.record);
    // The expected record is the edit with the stored id and creation time put back. For a kind
    // with further columns that an update leaves alone, the caller must therefore give the edit
    // the same values as mine in those columns, or this comparison fails.
    T want = edit;
    want.*id = mine.*id;
    want.CreatedAt = mine.CreatedAt;
    EXPECT_EQ(fields(*got.record), fields(want));

    // The own record is deleted last because the earlier steps need it. The final read must find
    // nothing.
    EXPECT_FALSE(DeleteByID<T>(d, 1, mine.*id));
    EXPECT_FALSE(GetByID<T>(d, 1, mine.*id).record);
}

TEST_F(CrudTest, OneRecordOperationsKeepToTheAccount) {
    const Client mine = addClient(1, "Mine", 100);
    const Client theirs = addClient(2, "Theirs", 100);
    const Client other = addClient(1, "Other", 100);
    // The target client is a second client of account 1. Moving a record to it changes client_id
    // while keeping the record within the account, so it can still be read back after the update.
    const auto own = mine.ClientID, foreign = theirs.ClientID, to = other.ClientID;

    {
        SCOPED_TRACE("customer");
        // The two customers are created as function arguments, and C++ does not fix their order,
        // so either may get the lower id. The helper works with the ids in the records and does
        // not assume numbers.
        expectScopedByID(db(), addCustomer(own, 100), addCustomer(foreign, 100),
                         &Customer::CustomerID, Customer{0, to, "N", "P", "B", "I", 999});
    }
    {
        SCOPED_TRACE("service");
        Service a{0, own, "Cut", 25.5, "Short", "30m", 100};
        Service b{0, foreign, "Dye", 40, "Long", "1h", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        // The negative price is stored as given; these functions put no range on it.
        expectScopedByID(db(), a, b, &Service::ServiceID, Service{0, to, "N", -5, "D", "T", 999});
    }
    {
        SCOPED_TRACE("schedule");
        Schedule a{0, own, 1, 1, "2024-01-01", "10:00", "pending", 100};
        Schedule b{0, foreign, 2, 2, "2024-01-02", "11:00", "pending", 100};
        ASSERT_FALSE(Create(a, db()));
        ASSERT_FALSE(Create(b, db()));
        // The edit changes each updatable column of the schedule at once, so a column missing from
        // the update statement would show up as a difference.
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
        // The edit repeats timestamp 100 because an update does not write it, while client,
        // customer, text and status all change.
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
        // This block has to come last: it deletes client 1, and records owned by that client
        // cannot be reached through account 1 once its row is gone.
        SCOPED_TRACE("client");
        // A client's account is its own column and is not written.
        expectScopedByID(db(), mine, theirs, &Client::ClientID,
                         Client{0, 1, "N", "P", "E", "A", "O", 999});
    }
}

TEST_F(CrudTest, FailingDeleteReturnsTheEngineError) {
    const Client c = addClient(1, "Mine", 100);
    const Customer cu = addCustomer(c.ClientID, 100);
    // The trigger stops any delete on customers from inside SQLite, giving a failure that is
    // neither a missing row nor a broken statement.
    exec("CREATE TRIGGER keep BEFORE DELETE ON customers BEGIN SELECT RAISE(ABORT, 'kept'); END");
    const Err err = DeleteByID<Customer>(db(), 1, cu.CustomerID);
    ASSERT_TRUE(err);
    // The number is SQLite's extended code for a constraint raised by a trigger: 1811 is 19, the
    // general constraint code, plus 7 times 256. The general code alone would not tell a trigger
    // from a unique or foreign key failure.
    EXPECT_EQ(err->text, "constraint failed: kept (1811)");
    // An abort undoes what the statement did, so the customer must still be readable.
    EXPECT_TRUE(GetByID<Customer>(db(), 1, cu.CustomerID).record);
}

}  // namespace
}  // namespace crm::db
