// Closing an account deletes the account at once and what it owned in
// slices; a closing stopped part-way (here: the account row gone and
// everything else still stored, as a crash right after the first unit
// leaves it) is finished by the server's sweeper once it starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/pg_database.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

std::int64_t leftovers(SqlFile& sql, std::int64_t account) {
    const std::string clients =
        "(SELECT client_id FROM clients WHERE account_id = " + std::to_string(account) + ")";
    std::int64_t n =
        sql.number("SELECT count(*) FROM clients WHERE account_id = " + std::to_string(account));
    for (const char* table : {"customers", "services", "scheduling", "payments", "questions"}) {
        n += sql.number(std::string("SELECT count(*) FROM ") + table + " WHERE client_id IN " +
                        clients);
    }
    return n;
}

TEST(ClosingPurge, AClosingStoppedPartWayIsFinishedAtTheNextStart) {
    TempDir dir;
    std::unique_ptr<PgDatabase> pg;
    std::string target = (dir.path() / "crm.db").string();
    if (onPostgres()) {
        pg = std::make_unique<PgDatabase>();
        target = pg->uri();
    }
    const std::vector<std::string> args{"--addr", "127.0.0.1:0", "--db", target};
    auto server = std::make_unique<ServerProcess>(args);
    const auto port = server->port();
    const auto session = signUpSession(port, "stopped@example.com");
    const auto kept = signUpSession(port, "kept@example.com");
    SqlFile sql(target);
    const auto account =
        sql.number("SELECT account_id FROM accounts WHERE email = 'stopped@example.com'");
    const auto client =
        sql.number("SELECT client_id FROM clients WHERE account_id = " + std::to_string(account));
    // More than one slice of customers, and a few of every other kind.
    sql.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
        "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
        "SELECT " +
        std::to_string(client) + ", 'Customer ' || i, '', '', '', 0 FROM n");
    ASSERT_EQ(post(port, "/services", "client_id=" + std::to_string(client) + "&name=Cut", session)
                  .status,
              200);
    ASSERT_EQ(post(port, "/clients", "name=Mine", kept).status, 200);
    server.reset();

    // What the first unit of a closing leaves when the process dies right
    // after it.
    sql.exec("DELETE FROM sessions WHERE account_id = " + std::to_string(account));
    sql.exec("DELETE FROM accounts WHERE account_id = " + std::to_string(account));
    ASSERT_GT(leftovers(sql, account), 1200);

    ServerProcess again(args);
    const auto log = again.waitForLine(
        [](const std::string& line) {
            return line.find("purged what 1 closed account had left") != std::string::npos;
        },
        std::chrono::seconds(30), ServerProcess::Stream::Err);
    EXPECT_FALSE(log.empty()) << again.stderrText();
    EXPECT_EQ(leftovers(sql, account), 0);
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE name = 'Mine'"), 1);
    EXPECT_EQ(get(again.port(), "/clients", kept).status, 200);
}

}  // namespace
}  // namespace crm::testing
