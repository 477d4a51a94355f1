// On PostgreSQL each record kind kept per client carries its account in a
// column the triggers keep (the lists read it): after every kind of change
// to clients, questions and the records, every row's owner is the one its
// client (an answer's, its question's client) gives. Runs beside a cluster
// (tests/pg/with-cluster); skipped elsewhere.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

#include "internal/db/postgres/database.hpp"
#include "internal/db/postgres/schema.hpp"
#include "tests/support/pg_database.hpp"

namespace crm::db::postgres {
namespace {

class PgOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("CRM_TEST_PG") == nullptr) GTEST_SKIP() << "needs tests/pg/with-cluster";
        pg_ = std::make_unique<crm::testing::PgDatabase>();
        db_ = std::make_unique<Database>(pg_->uri(), 2);
        ASSERT_FALSE(migrate(*db_));
        run("INSERT INTO accounts (account_id, email, name, password, created_at) VALUES "
            "(1, 'a@example.com', 'A', 'x', 0), (2, 'b@example.com', 'B', 'x', 0)");
        run("INSERT INTO clients (client_id, account_id, name, created_at) VALUES "
            "(10, 1, 'Ten', 0), (11, 1, 'Eleven', 0), (20, 2, 'Twenty', 0)");
        for (const char* client : {"10", "11", "20"}) {
            const std::string c(client);
            run("INSERT INTO customers (client_id, name, created_at) VALUES (" + c + ", 'C', 0)");
            run("INSERT INTO services (client_id, name, created_at) VALUES (" + c + ", 'S', 0)");
            run("INSERT INTO scheduling (client_id, customer_id, service_id, created_at) "
                "VALUES (" +
                c + ", 1, 1, 0)");
            run("INSERT INTO payments (client_id, customer_id, created_at) VALUES (" + c +
                ", 1, 0)");
            run("INSERT INTO questions (client_id, customer_id, question, timestamp, created_at) "
                "VALUES (" +
                c + ", 1, 'Q', 0, 0)");
        }
        // Each answer names a client of its own; its owner is its question's.
        run("INSERT INTO answers (client_id, question_id, answer, timestamp, created_at) "
            "SELECT 20, question_id, 'A', 0, 0 FROM questions");
    }

    void run(const std::string& sql) {
        const auto done = db_->query(sql);
        ASSERT_TRUE(done) << sql << ": " << done.error().text;
    }

    std::int64_t count(const std::string& sql) {
        const auto row = db_->queryRow<std::int64_t>(sql);
        EXPECT_TRUE(row) << sql << ": " << row.error().text;
        return row ? std::get<0>(*row) : -1;
    }

    // Rows whose owner is not the one their client gives, over every kind.
    std::int64_t wrongOwners() {
        std::int64_t wrong = 0;
        for (const char* table : {"customers", "services", "scheduling", "payments", "questions"}) {
            wrong += count(std::string("SELECT count(*) FROM ") + table +
                           " t WHERE t.account_id IS DISTINCT FROM (SELECT c.account_id FROM "
                           "clients c WHERE c.client_id = t.client_id)");
        }
        return wrong + count(
                           "SELECT count(*) FROM answers a WHERE a.account_id IS DISTINCT FROM "
                           "(SELECT c.account_id FROM questions q JOIN clients c ON c.client_id = "
                           "q.client_id WHERE q.question_id = a.question_id)");
    }

    std::unique_ptr<crm::testing::PgDatabase> pg_;
    std::unique_ptr<Database> db_;
};

TEST_F(PgOwnerTest, OwnersFollowEveryChange) {
    EXPECT_EQ(wrongOwners(), 0);
    EXPECT_EQ(count("SELECT count(*) FROM customers WHERE account_id = 1"), 2);

    const char* const changes[] = {
        // A client moves to another account, and another changes its id.
        "UPDATE clients SET account_id = 2 WHERE client_id = 11",
        "UPDATE clients SET client_id = 12 WHERE client_id = 10",
        // Records move between clients; a question moves, its answers follow.
        "UPDATE customers SET client_id = 20 WHERE client_id = 11",
        "UPDATE questions SET client_id = 12 WHERE client_id = 20",
        "UPDATE answers SET question_id = (SELECT min(question_id) FROM questions)",
        // Nobody may set an owner by hand.
        "UPDATE services SET account_id = 1",
        // A client goes, then one comes back under its id.
        "DELETE FROM clients WHERE client_id = 20",
        "INSERT INTO clients (client_id, account_id, name, created_at) VALUES (20, 1, 'Back', 0)",
        // A record written before its client, then the client.
        "INSERT INTO payments (client_id, customer_id, created_at) VALUES (30, 1, 0)",
        "INSERT INTO clients (client_id, account_id, name, created_at) VALUES (30, 2, 'New', 0)",
        // A question goes; its answers are left without an owner.
        "DELETE FROM questions WHERE client_id = 12",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        run(change);
        EXPECT_EQ(wrongOwners(), 0);
    }
    EXPECT_EQ(count("SELECT count(*) FROM payments WHERE account_id = 2 AND client_id = 30"), 1);
}

TEST_F(PgOwnerTest, OwnersLostBehindTheTriggersBackAreSetAgainAtStartUp) {
    run("DROP TRIGGER customers_owner ON customers");
    run("UPDATE customers SET account_id = NULL");
    ASSERT_FALSE(migrate(*db_));
    EXPECT_EQ(wrongOwners(), 0);
}

}  // namespace
}  // namespace crm::db::postgres
