// A PostgreSQL connection never waits on a silent server longer than its
// bound: a listener that takes the connection and never says a word (as a
// stopped server's port does) fails the opening within kConnectWait, and a
// statement whose server stops answering fails within the bound the pool
// sets, the connection then given up. The first needs no cluster.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "internal/db/postgres/database.hpp"
#include "tests/support/pg_database.hpp"

namespace crm::db::postgres {
namespace {

using Clock = std::chrono::steady_clock;
// Far below a hang, with room for a busy machine.
constexpr auto kPrompt = std::chrono::seconds(5);

// A TCP port on loopback whose connections the kernel accepts and nobody
// ever reads or answers.
class SilentPort {
public:
    SilentPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ADD_FAILURE() << "cannot listen on loopback";
        }
        port_ = ntohs(at.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    unsigned short port() const { return port_; }

private:
    int fd_;
    unsigned short port_ = 0;
};

TEST(PgWaits, SilentServerFailsTheOpeningWithinTheBound) {
    const SilentPort silent;
    const std::string target =
        "postgresql://crm@127.0.0.1:" + std::to_string(silent.port()) + "/crm?sslmode=disable";
    const auto began = Clock::now();
    const auto conn = Connection::open(target);
    EXPECT_LT(Clock::now() - began, kPrompt);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().fault, Fault::Server);
    EXPECT_EQ(conn.error().text, "the database did not accept the connection within 1000 ms");

    // The target's own connect_timeout wins; a pool waits for it alike.
    Database pool(target + "&connect_timeout=2", 1);
    const auto again = Clock::now();
    const auto lease = pool.acquire();
    EXPECT_GE(Clock::now() - again, std::chrono::milliseconds(1900));
    ASSERT_FALSE(lease);
    EXPECT_EQ(lease.error().text, "the database did not accept the connection within 2000 ms");
}

TEST(PgWaits, StatementOfAStoppedServerFailsAndItsConnectionIsGivenUp) {
    if (std::getenv("CRM_TEST_PG") == nullptr) GTEST_SKIP() << "needs tests/pg/with-cluster";
    const crm::testing::PgDatabase pg;
    Database db(pg.uri(), 2);
    db.boundAnswers(std::chrono::milliseconds(300));
    const auto pid = db.queryRow<std::int64_t>("SELECT pg_backend_pid()");
    ASSERT_TRUE(pid) << pid.error().text;
    const auto backend = static_cast<pid_t>(std::get<0>(*pid));
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    {
        auto lease = db.acquire();
        ASSERT_TRUE(lease);
        const auto began = Clock::now();
        const auto rows = (*lease)->run("SELECT 1", {});
        EXPECT_LT(Clock::now() - began, kPrompt);
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().fault, Fault::Server);
        EXPECT_EQ(rows.error().text, "the database did not answer within 300 ms");
        EXPECT_FALSE((*lease)->usable());
    }
    ::kill(backend, SIGCONT);
    // The next statement runs on a connection of its own.
    const auto next = db.queryRow<std::int64_t>("SELECT pg_backend_pid()");
    ASSERT_TRUE(next) << next.error().text;
    EXPECT_NE(std::get<0>(*next), std::get<0>(*pid));
}

}  // namespace
}  // namespace crm::db::postgres
