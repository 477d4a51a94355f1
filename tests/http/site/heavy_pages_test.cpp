// Every page whose cost grows with an account's data shares the account's
// places on the page pool with its wide lists: while two slow readers of one
// account's export hold both, that account's other such pages are refused
// at once, and another account's pages and /readyz are served as ever.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/raw_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

constexpr int kCustomers = 10000;
constexpr int kNameBytes = 4000;  // some 40 MB of CSV in all
const std::string kFeedToken = "abcdefghijklmnopqrstuvwxyz012345";

// A client that asks for `target` as account 1, reads the status line and
// then stops reading.
std::unique_ptr<RawClient> slowReader(unsigned short port, const std::string& target) {
    auto client = std::make_unique<RawClient>(port, 4096, 60);
    client->send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=heavy\r\n\r\n");
    client->readUntil("\r\n");
    return client;
}

TEST(HeavyPages, OneAccountsSlowDownloadsHoldOnlyItsOwnPlaces) {
    ServerProcess server;
    const auto port = server.port();
    {
        SqlFile sql(server.dbTarget());
        const std::string expires = std::to_string(std::time(nullptr) + 3600);
        sql.exec(
            "INSERT INTO accounts (account_id, email, name, password, created_at) "
            "VALUES (1, 'heavy@example.com', 'Heavy', 'x', 0), "
            "(2, 'other@example.com', 'Other', 'x', 0)");
        sql.exec("INSERT INTO sessions (session_id, account_id, expires) VALUES ('heavy', 1, " +
                 expires + "), ('other', 2, " + expires + ")");
        sql.exec(
            "INSERT INTO clients (account_id, name, created_at) "
            "VALUES (1, 'Heavy shop', 0), (2, 'Other shop', 0)");
        sql.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(kCustomers) +
                 ") INSERT INTO customers (client_id, name, phone, birth_date, instagram, "
                 "created_at) SELECT 1, printf('%.*c', " +
                 std::to_string(kNameBytes) + ", 'n'), '', '', '', 0 FROM n");
        sql.exec("INSERT INTO account_settings (account_id, feed_token, updated_at) VALUES (1, '" +
                 kFeedToken + "', 0)");
    }

    std::vector<std::unique_ptr<RawClient>> readers;
    for (int i = 0; i < 2; ++i) {
        readers.push_back(slowReader(port, "/export/customers.csv"));
        ASSERT_TRUE(readers.back()->received().starts_with("HTTP/1.1 200 "))
            << readers.back()->received();
    }

    const std::string mine[] = {
        "/export/customers.csv",
        "/export/account.json",
        "/export/report-owed.csv",
        "/reports",
        "/agenda",
        "/customers/1/history",
        "/customers/1/export.json",
        "/customers?limit=500",
        "/calendar/" + kFeedToken + ".ics",
    };
    for (const std::string& target : mine) {
        SCOPED_TRACE(target);
        const auto res = get(port, target, "heavy");
        EXPECT_EQ(res.status, 503);
        EXPECT_EQ(res.header("Retry-After"), "1");
        EXPECT_EQ(res.body, "Too many large pages at once for this account\n");
    }
    // Pages that do not grow with the data are served to the same account.
    EXPECT_EQ(get(port, "/clients", "heavy").status, 200);

    for (const char* target : {"/reports", "/agenda", "/export/customers.csv"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(port, target, "other").status, 200);
    }
    EXPECT_EQ(get(port, "/readyz").status, 200);

    // Once the downloads end, the account's places are back.
    readers.clear();
    int status = 0;
    while ((status = get(port, "/reports", "heavy").status) == 503) {
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace crm::testing
