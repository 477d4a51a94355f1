// The statement texts the record operations run and the order they bind their values in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/db/crud_calls.hpp"
#include "tests/db/crud_fixture.hpp"

namespace crm::db::sqlite {
namespace {

using crudtest::CrudTest;

TEST_F(CrudTest, StatementTextsAndBindingOrder) {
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
    const std::string kOwned = "client_id IN (SELECT client_id FROM clients WHERE account_id = ";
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

    struct Case {
        const char* name;
        std::function<void(Database&)> run;
        std::string want;
    };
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
             Payment p{0, 4, 5, 0, false, 0, "", "", 100};
             (void)Create(p, d);
         },
         "INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, "
         "payment_date, payment_method, created_at) VALUES (4, 5, 0, 0, 0.0, '', '', 100)"},
        {"create question",
         [](Database& d) {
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
    traceStatements();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statements_.clear();
        c.run(db());
        ASSERT_EQ(statements_.size(), 1u);
        EXPECT_EQ(statements_[0], c.want);
    }
}

}  // namespace
}  // namespace crm::db::sqlite
