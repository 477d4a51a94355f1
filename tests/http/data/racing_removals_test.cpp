// Records created while their client is deleted, or while their account is
// closed, are never left behind: each create checks its client inside its
// own unit, so whichever commits first, nothing outlives its owner. On
// PostgreSQL the creates and the removal go through two servers of one
// database.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

constexpr int kRounds = 40;

// A server and, on PostgreSQL, a second one on its database.
struct Servers {
    Servers()
        : first(std::make_unique<ServerProcess>()),
          second(onPostgres() ? std::make_unique<ServerProcess>(std::vector<std::string>{
                                    "--addr", "127.0.0.1:0", "--db", first->dbTarget()})
                              : nullptr),
          ports{first->port(), second ? second->port() : first->port()} {}

    std::unique_ptr<ServerProcess> first;
    std::unique_ptr<ServerProcess> second;
    unsigned short ports[2];
};

// Rows of any kind whose client is gone (answers: their question's client).
std::int64_t orphans(SqlFile& sql) {
    std::int64_t n = 0;
    for (const char* table : {"customers", "services", "scheduling", "payments", "questions"}) {
        n += sql.number(std::string("SELECT count(*) FROM ") + table +
                        " WHERE client_id NOT IN (SELECT client_id FROM clients)");
    }
    n += sql.number(
        "SELECT count(*) FROM answers WHERE client_id NOT IN (SELECT client_id FROM clients)");
    n += sql.number(
        "SELECT count(*) FROM clients WHERE account_id NOT IN (SELECT account_id FROM accounts)");
    return n;
}

std::string n(std::int64_t v) { return std::to_string(v); }

// One of each kind of record for `client`, as the forms post them, given the
// client's customer, service and question.
std::vector<std::pair<std::string, std::string>> creates(const std::string& client,
                                                         const std::string& customer,
                                                         const std::string& service,
                                                         const std::string& question) {
    const std::string c = "client_id=" + client;
    return {
        {"/customers", c + "&name=Racer&phone=1"},
        {"/services", c + "&name=Cut&price=10"},
        {"/scheduling", c + "&customer_id=" + customer + "&service_id=" + service +
                            "&plan_date=2030-01-02&time=10:00"},
        {"/payments", c + "&customer_id=" + customer + "&amount=5"},
        {"/questions", c + "&customer_id=" + customer + "&question=Open%3F"},
        {"/answers", "question_id=" + question + "&answer=Yes"},
    };
}

// A client of the account with a customer, a service and a question;
// returns their ids.
struct Owned {
    std::string client, customer, service, question;
};
Owned seed(unsigned short port, SqlFile& sql, const std::string& session, std::int64_t account,
           int round) {
    EXPECT_EQ(post(port, "/clients", "name=Round+" + n(round), session).status, 200);
    Owned o;
    o.client = n(sql.number("SELECT max(client_id) FROM clients WHERE account_id = " + n(account)));
    const std::string c = "client_id=" + o.client;
    EXPECT_EQ(post(port, "/customers", c + "&name=Ann&phone=1", session).status, 200);
    o.customer = n(sql.number("SELECT max(customer_id) FROM customers WHERE " + c));
    EXPECT_EQ(post(port, "/services", c + "&name=Cut&price=10", session).status, 200);
    o.service = n(sql.number("SELECT max(service_id) FROM services WHERE " + c));
    EXPECT_EQ(
        post(port, "/questions", c + "&customer_id=" + o.customer + "&question=Q", session).status,
        200);
    o.question = n(sql.number("SELECT max(question_id) FROM questions WHERE " + c));
    return o;
}

// Posts `create` again and again from the latch on until `done` is set and
// one more has been answered; counts the answers that were not 200 or 400.
void keepCreating(unsigned short port, const std::string& session,
                  const std::pair<std::string, std::string>& create, std::latch& start,
                  const std::atomic<bool>& done, std::atomic<int>& odd) {
    start.arrive_and_wait();
    for (bool last = false; !last;) {
        last = done.load();
        const int status = post(port, create.first, create.second, session).status;
        if (status != 200 && status != 400) ++odd;
    }
}

TEST(RacingRemovals, NoRecordOutlivesItsDeletedClient) {
    Servers servers;
    const auto session = signUpSession(servers.ports[0], "racer@example.com");
    SqlFile sql(servers.first->dbTarget());
    const std::int64_t account =
        sql.number("SELECT account_id FROM accounts WHERE email = 'racer@example.com'");
    std::atomic<int> odd{0};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const Owned o = seed(servers.ports[0], sql, session, account, round);
        const auto kinds = creates(o.client, o.customer, o.service, o.question);
        std::latch start(static_cast<std::ptrdiff_t>(kinds.size()) + 1);
        std::atomic<bool> done{false};
        std::vector<std::thread> creators;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            creators.emplace_back([&, i] {
                keepCreating(servers.ports[i % 2], session, kinds[i], start, done, odd);
            });
        }
        start.arrive_and_wait();
        const auto removed =
            request(servers.ports[1],
                    {.method = "DELETE", .target = "/clients/" + o.client, .cookie = session});
        done = true;
        for (auto& t : creators) t.join();
        EXPECT_EQ(removed.status, 200) << removed.body;
        EXPECT_EQ(orphans(sql), 0);
        if (HasFailure()) break;
    }
    EXPECT_EQ(odd.load(), 0);
}

TEST(RacingRemovals, NothingOutlivesAClosedAccount) {
    Servers servers;
    SqlFile sql(servers.first->dbTarget());
    std::atomic<int> odd{0};
    for (int round = 0; round < kRounds / 4; ++round) {
        SCOPED_TRACE(round);
        const std::string email = "closing" + n(round) + "@example.com";
        const auto session = signUpSession(servers.ports[0], email);
        const std::int64_t account =
            sql.number("SELECT account_id FROM accounts WHERE email = '" + email + "'");
        const Owned o = seed(servers.ports[0], sql, session, account, round);
        auto kinds = creates(o.client, o.customer, o.service, o.question);
        kinds.emplace_back("/clients", "name=Late");
        std::latch start(static_cast<std::ptrdiff_t>(kinds.size()) + 1);
        std::atomic<bool> done{false};
        std::vector<std::thread> creators;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            creators.emplace_back([&, i] {
                start.arrive_and_wait();
                for (bool last = false; !last;) {
                    last = done.load();
                    // Once the session is gone, creates are sent to log in.
                    const int status =
                        post(servers.ports[i % 2], kinds[i].first, kinds[i].second, session).status;
                    if (status != 200 && status != 400 && status != 302) ++odd;
                }
            });
        }
        start.arrive_and_wait();
        const auto closed =
            post(servers.ports[1], "/settings/close-account", "password=pw", session);
        done = true;
        for (auto& t : creators) t.join();
        EXPECT_EQ(closed.status, 302) << closed.body;
        EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE account_id = " + n(account)), 0);
        EXPECT_EQ(
            sql.number("SELECT count(*) FROM account_settings WHERE account_id = " + n(account)),
            0);
        EXPECT_EQ(sql.number("SELECT count(*) FROM sessions WHERE account_id = " + n(account)), 0);
        EXPECT_EQ(orphans(sql), 0);
        if (HasFailure()) break;
    }
    EXPECT_EQ(odd.load(), 0);
}

}  // namespace
}  // namespace crm::testing
