// A PostgreSQL server whose connections are all taken: a request that gets
// none within the wait bound is answered 503 with Retry-After at once, while
// pages that read nothing stored go on being answered on the I/O threads.
// Runs in the pg. copies of the HTTP tests, beside a cluster.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "internal/db/postgres/connection.hpp"
#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The time GET /auth/login takes, the best of a few.
Clock::duration loginTime(unsigned short port) {
    Clock::duration best = Clock::duration::max();
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(get(port, "/auth/login").status, 200);
        best = std::min(best, Clock::now() - start);
    }
    return best;
}

TEST(PostgresPool, ARequestWithoutAConnectionIsAnswered503WhileLoginStaysFast) {
    if (!onPostgres()) GTEST_SKIP() << "runs as pg. beside a cluster";
    // One connection, and a bound far above what a login takes, yet below
    // the second that a statement may wait for its answer: the page that
    // holds the connection is still waiting when the next one gives up.
    ServerProcess server({"--pg-connections", "1", "--pg-wait", "500ms"}, CRM_SOURCE_DIR, true);
    const auto port = server.port();
    const std::string session = signUpSession(port, "pool@example.com");
    ASSERT_FALSE(session.empty());
    const auto alone = loginTime(port);

    // A transaction of our own holds the sessions table, so that the next
    // page waits inside its first statement on the server's only connection.
    auto holder = db::postgres::Connection::open(server.dbTarget());
    ASSERT_TRUE(holder) << holder.error().text;
    ASSERT_FALSE((*holder)->script("BEGIN; LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE"));
    auto observer = db::postgres::Connection::open(server.dbTarget());
    ASSERT_TRUE(observer) << observer.error().text;

    std::atomic<bool> firstAnswered{false};
    int firstStatus = 0;
    std::thread first([&] {
        firstStatus = get(port, "/clients", session).status;
        firstAnswered = true;
    });
    for (;;) {
        auto waiting = (*observer)->run(
            "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
            "WHERE c.relname = 'sessions' AND NOT l.granted",
            {});
        ASSERT_TRUE(waiting) << waiting.error().text;
        std::int64_t n = 0;
        ASSERT_TRUE(waiting->next());
        ASSERT_FALSE(waiting->scan(n));
        if (n > 0) break;
        std::this_thread::yield();
    }

    std::atomic<bool> secondAnswered{false};
    HttpResponse second;
    std::thread next([&] {
        second = get(port, "/clients", session);
        secondAnswered = true;
    });
    // While the second waits for a connection, the login page is answered.
    const auto during = loginTime(port);
    EXPECT_FALSE(secondAnswered.load());
    next.join();
    EXPECT_EQ(second.status, 503);
    EXPECT_EQ(second.header("Retry-After"), "1");
    // Answered within its bound, not after the first page.
    EXPECT_FALSE(firstAnswered.load());
    EXPECT_LE(during, 2 * alone + std::chrono::milliseconds(100))
        << "alone " << std::chrono::duration_cast<std::chrono::microseconds>(alone).count()
        << " us, beside the wait "
        << std::chrono::duration_cast<std::chrono::microseconds>(during).count() << " us";

    ASSERT_FALSE((*holder)->script("COMMIT"));
    first.join();
    EXPECT_EQ(firstStatus, 200);
    EXPECT_EQ(get(port, "/clients", session).status, 200);
}

}  // namespace
}  // namespace crm::testing
