// The PostgreSQL store as several servers share it: one database behind
// two processes, a SQLite file copied over, the database going away while
// serving, and targets that cannot be used at start-up. These run in the
// pg. copies of the HTTP tests, beside a cluster.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/pg_database.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"
#include "tests/support/test_store.hpp"

namespace crm::testing {
namespace {

#define SKIP_UNLESS_POSTGRES() \
    if (!onPostgres()) GTEST_SKIP() << "runs as pg. beside a cluster"

std::unique_ptr<ServerProcess> serverOn(const std::string& target) {
    return std::make_unique<ServerProcess>(
        std::vector<std::string>{"--addr", "127.0.0.1:0", "--db", target});
}

HttpResponse signup(unsigned short port, const std::string& email) {
    return post(port, "/auth/signup",
                "email=" + formEncode(email) + "&name=Shop&password=secret-pw");
}

// The id in the last "/prefix/<id>" link of a page.
std::string lastId(const std::string& page, const std::string& prefix) {
    const auto at = page.rfind(prefix + "/");
    if (at == std::string::npos) return "";
    const auto start = at + prefix.size() + 1;
    return page.substr(start, page.find_first_not_of("0123456789", start) - start);
}

TEST(SharedDatabase, TwoServersBehaveAsOne) {
    SKIP_UNLESS_POSTGRES();
    PgDatabase db;
    auto a = serverOn(db.uri());
    auto b = serverOn(db.uri());
    const auto portA = a->port();
    const auto portB = b->port();

    // A session made on one server is valid on the other.
    const auto made = signup(portA, "shared@example.com");
    ASSERT_EQ(made.status, 302);
    const auto session = sessionCookie(made);
    EXPECT_EQ(get(portB, "/clients", session).status, 200);

    // A write through one is read through the other at once, both ways.
    ASSERT_EQ(post(portB, "/clients", "name=Written+on+B", session).status, 200);
    EXPECT_NE(get(portA, "/clients", session).body.find("Written on B"), std::string::npos);
    ASSERT_EQ(post(portA, "/clients", "name=Written+on+A", session).status, 200);
    EXPECT_NE(get(portB, "/clients", session).body.find("Written on A"), std::string::npos);

    // A logout on one ends the session on the other.
    post(portB, "/auth/logout", "", session);
    EXPECT_EQ(get(portA, "/clients", session).status, 302);
}

TEST(SharedDatabase, SignUpRaceAcrossProcessesMakesOneAccount) {
    SKIP_UNLESS_POSTGRES();
    PgDatabase db;
    auto a = serverOn(db.uri());
    auto b = serverOn(db.uri());
    const unsigned short ports[] = {a->port(), b->port()};

    constexpr int kRacers = 8;
    std::latch start(kRacers);
    std::vector<int> statuses(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
        racers.emplace_back([&, i] {
            start.arrive_and_wait();
            statuses[static_cast<std::size_t>(i)] = signup(ports[i % 2], "race@example.com").status;
        });
    }
    for (auto& t : racers) t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 302), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 400), kRacers - 1);
    SqlFile sql(db.uri());
    EXPECT_EQ(sql.number("SELECT count(*) FROM accounts"), 1);
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients"), 1);
}

// Every list page of a database built through the routes, as the account sees it.
std::vector<std::string> pagesOf(unsigned short port, const std::string& session,
                                 const std::string& client) {
    std::vector<std::string> pages;
    const std::vector<std::string> targets{
        "/clients",     "/customers",         "/services",
        "/scheduling",  "/payments",          "/questions",
        "/answers",     "/clients/" + client, "/customers?client_id=" + client,
        "/auth/account"};
    for (const std::string& target : targets) {
        const auto res = get(port, target, session);
        EXPECT_EQ(res.status, 200) << target;
        pages.push_back(target + "\n" + res.body);
    }
    return pages;
}

TEST(CopyData, CopiedDatabaseShowsEveryPageAlike) {
    SKIP_UNLESS_POSTGRES();
    TempDir dir;
    const std::string path = (dir.path() / "crm.db").string();
    auto source = serverOn(path);
    const auto port = source->port();
    const auto session = sessionCookie(signup(port, "copied@example.com"));
    ASSERT_FALSE(session.empty());
    signup(port, "other@example.com");
    const auto client = lastId(get(port, "/clients", session).body, "/clients");
    ASSERT_FALSE(client.empty());
    const std::string c = "client_id=" + client;
    ASSERT_EQ(post(port, "/customers", c + "&name=Ana&phone=1", session).status, 200);
    const auto customer = lastId(get(port, "/customers", session).body, "/customers");
    ASSERT_EQ(post(port, "/services", c + "&name=Cut&price=12.5", session).status, 200);
    const auto service = lastId(get(port, "/services", session).body, "/services");
    ASSERT_EQ(post(port, "/scheduling",
                   c + "&customer_id=" + customer + "&service_id=" + service +
                       "&plan_date=2030-01-02&time=10:00",
                   session)
                  .status,
              200);
    ASSERT_EQ(post(port, "/payments", c + "&customer_id=" + customer + "&amount=7.25&has_paid=on",
                   session)
                  .status,
              200);
    ASSERT_EQ(post(port, "/questions", c + "&customer_id=" + customer + "&question=Why%3F", session)
                  .status,
              200);
    const auto question = lastId(get(port, "/questions", session).body, "/questions");
    ASSERT_EQ(post(port, "/answers", "question_id=" + question + "&answer=Because", session).status,
              200);
    // The business's booking page and an online booking's private link.
    ASSERT_EQ(post(port, "/settings/booking",
                   c + "&enabled=1&slug=copied-page&bookable_" + service + "=1&minutes_" + service +
                       "=30",
                   session)
                  .status,
              302);
    {
        SqlFile file(path);
        file.exec(
            "INSERT INTO online_bookings (schedule_id, client_id, token, note, created_at, "
            "cancelled_at) SELECT schedule_id, client_id, "
            "'CopiedTokenCopiedTokenCopiedTok1', 'a note', 1, 0 FROM scheduling");
    }
    const std::vector<std::string> booking{"/book/copied-page",
                                           "/book/manage/CopiedTokenCopiedTokenCopiedTok1"};
    auto before = pagesOf(port, session, client);
    for (const std::string& target : booking) {
        const auto res = get(port, target);
        EXPECT_EQ(res.status, 200) << target;
        before.push_back(target + "\n" + res.body);
    }
    source.reset();

    PgDatabase db;
    ServerProcess copy({"copy-data", "--from", path, "--to", db.uri()});
    ASSERT_EQ(copy.wait(), 0) << copy.stderrText();

    auto target = serverOn(db.uri());
    auto after = pagesOf(target->port(), session, client);
    for (const std::string& page : booking) {
        after.push_back(page + "\n" + get(target->port(), page).body);
    }
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);

    // New ids follow the copied ones.
    ASSERT_EQ(post(target->port(), "/clients", "name=After+the+copy", session).status, 200);
    SqlFile sql(db.uri());
    EXPECT_EQ(sql.number("SELECT max(client_id) FROM clients"), 3);

    // A target that holds data is refused and left as it was.
    ServerProcess again({"copy-data", "--from", path, "--to", db.uri()});
    EXPECT_EQ(again.wait(), 1);
    EXPECT_NE(again.stderrText().find("already holds data"), std::string::npos)
        << again.stderrText();
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients"), 3);
}

// An account's list of a kind kept per client, in windows of every shape,
// as the file shows them: rows of several clients interleaved in time, ties
// in time across clients (broken by the id), a client without any, and
// windows that start or end past the last row.
TEST(CopyData, ListWindowsAcrossClientsMatchTheFile) {
    SKIP_UNLESS_POSTGRES();
    TempDir dir;
    const std::string path = (dir.path() / "crm.db").string();
    auto source = serverOn(path);
    const auto port = source->port();
    const auto session = sessionCookie(signup(port, "windows@example.com"));
    ASSERT_FALSE(session.empty());
    signup(port, "neighbour@example.com");
    for (const char* name : {"Second", "Third", "Empty"}) {
        ASSERT_EQ(post(port, "/clients", std::string("name=") + name, session).status, 200);
    }
    {
        SqlFile file(path);
        // 40 customers and services over the account's clients 1, 3 and 4
        // in turn (every tenth is the neighbour's client 2; 5 gets none),
        // times in steps of one per three rows.
        file.exec(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
            "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
            "SELECT CASE WHEN i % 10 = 9 THEN 2 WHEN i % 3 = 0 THEN 1 WHEN i % 3 = 1 THEN 3 "
            "ELSE 4 END, 'Customer ' || i, '555', '1990-01-02', '', 1000 + i / 3 FROM n");
        file.exec(
            "INSERT INTO services (client_id, name, price, description, duration, created_at) "
            "SELECT client_id, 'Service ' || customer_id, 10, '', '30 min', created_at "
            "FROM customers");
    }
    std::vector<std::string> targets;
    for (const char* kind : {"/customers", "/services"}) {
        for (const char* window :
             {"", "?limit=5", "?limit=5&offset=3", "?limit=7&offset=20", "?limit=100",
              "?limit=3&offset=34", "?limit=10&offset=40", "?limit=0"}) {
            targets.push_back(std::string(kind) + window);
        }
    }
    std::vector<std::string> before;
    for (const auto& target : targets) before.push_back(get(port, target, session).body);
    source.reset();

    PgDatabase db;
    ServerProcess copy({"copy-data", "--from", path, "--to", db.uri()});
    ASSERT_EQ(copy.wait(), 0) << copy.stderrText();
    auto target = serverOn(db.uri());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto res = get(target->port(), targets[i], session);
        EXPECT_EQ(res.status, 200) << targets[i];
        EXPECT_EQ(res.body, before[i]) << targets[i];
    }
}

TEST(CopyData, FailedCopyLeavesTheTargetEmpty) {
    SKIP_UNLESS_POSTGRES();
    TempDir dir;
    const std::string path = (dir.path() / "crm.db").string();
    {
        auto source = serverOn(path);
        ASSERT_EQ(signup(source->port(), "half@example.com").status, 302);
    }
    // A row the target cannot take, in a table copied after the accounts.
    {
        SqlFile file(path);
        file.exec(
            "INSERT INTO answers (client_id, question_id, answer, timestamp, created_at) "
            "VALUES (1, 1, 'x', 'not a number', 0)");
    }
    PgDatabase db;
    ServerProcess copy({"copy-data", "--from", path, "--to", db.uri()});
    EXPECT_EQ(copy.wait(), 1);
    EXPECT_NE(copy.stderrText().find("nothing was copied"), std::string::npos);
    SqlFile sql(db.uri());
    EXPECT_EQ(sql.number("SELECT count(*) FROM accounts"), 0);
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients"), 0);
}

TEST(Outage, RequestsMeanwhileAnswer503AndServingResumes) {
    SKIP_UNLESS_POSTGRES();
    PgDatabase db;
    auto server = serverOn(db.uri());
    const auto port = server->port();
    const auto session = sessionCookie(signup(port, "outage@example.com"));
    ASSERT_EQ(get(port, "/clients", session).status, 200);

    // The database refuses connections and drops the server's.
    const std::string& name = db.name();
    SqlFile admin(std::getenv("CRM_TEST_PG"));
    admin.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
    admin.text("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" +
               name + "'");
    for (int i = 0; i < 3; ++i) {
        const auto res = get(port, "/clients", session);
        EXPECT_EQ(res.status, 503) << res.body;
        EXPECT_EQ(res.header("Retry-After"), "1");
    }
    admin.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    EXPECT_EQ(get(port, "/clients", session).status, 200);
    EXPECT_EQ(post(port, "/clients", "name=Back", session).status, 200);
}

// Stops (SIGSTOP) every server process of one database and lets no new one
// start, as a hung server looks from outside: connections stay open and
// nothing answers. Undone when destroyed.
class HungDatabase {
public:
    explicit HungDatabase(const std::string& name)
        : name_(name), admin_(std::getenv("CRM_TEST_PG")) {
        admin_.exec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS false");
        std::istringstream pids(admin_.text(
            "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE datname = '" + name_ +
            "'"));
        for (int pid = 0; pids >> pid;) {
            if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
        }
    }
    ~HungDatabase() {
        for (const int pid : stopped_) ::kill(pid, SIGCONT);
        admin_.exec("ALTER DATABASE " + name_ + " ALLOW_CONNECTIONS true");
    }
    HungDatabase(const HungDatabase&) = delete;
    HungDatabase& operator=(const HungDatabase&) = delete;

    std::size_t stopped() const { return stopped_.size(); }

private:
    std::string name_;
    SqlFile admin_;
    std::vector<int> stopped_;
};

// While the database's processes are stopped, what needs no database
// answers as ever, and what does answers 503 with Retry-After within about
// a second (a statement's wait for its answer, or a request's for a free
// connection, is bounded); /readyz says why. Serving resumes afterwards.
TEST(Outage, HungDatabaseNeitherFreezesRequestsNorTheHealthCheck) {
    SKIP_UNLESS_POSTGRES();
    PgDatabase db;
    auto server = serverOn(db.uri());
    const auto port = server->port();
    const auto session = sessionCookie(signup(port, "hung@example.com"));
    // A few connections in the pool, each with its server process.
    std::vector<std::thread> warm;
    for (int i = 0; i < 4; ++i) warm.emplace_back([&] { get(port, "/clients", session); });
    for (auto& t : warm) t.join();

    using Clock = std::chrono::steady_clock;
    // Far below a hang, with room for a busy machine.
    constexpr auto kPrompt = std::chrono::seconds(5);
    {
        HungDatabase hung(db.name());
        ASSERT_GT(hung.stopped(), 0U);
        const struct {
            std::string target;
            std::string cookie;
            int status;
        } cases[] = {
            {"/healthz", "", 200},
            {"/static/htmx-1.9.10.min.js", "", 200},
            {"/auth/login", "", 200},
            {"/clients", session, 503},
            {"/customers?limit=500", session, 503},
            {"/reports", session, 503},
            {"/readyz", "", 503},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            const auto began = Clock::now();
            const auto res = get(port, c.target, c.cookie);
            EXPECT_LT(Clock::now() - began, kPrompt);
            EXPECT_EQ(res.status, c.status) << res.body;
            if (c.status == 503 && c.target != "/readyz") {
                EXPECT_EQ(res.header("Retry-After"), "1");
            }
            if (c.target == "/readyz") {
                EXPECT_TRUE(res.body.starts_with("database read failed: ")) << res.body;
            }
        }
        const auto began = Clock::now();
        const auto write = post(port, "/clients", "name=While+hung", session);
        EXPECT_LT(Clock::now() - began, kPrompt);
        EXPECT_EQ(write.status, 503);
        EXPECT_EQ(write.header("Retry-After"), "1");
    }
    EXPECT_EQ(get(port, "/clients", session).status, 200);
    EXPECT_EQ(post(port, "/clients", "name=After", session).status, 200);
    EXPECT_EQ(get(port, "/readyz").status, 200);
}

TEST(StartUpOnPostgres, UnusableTargetsExitWithOneLineWithoutThePassword) {
    SKIP_UNLESS_POSTGRES();
    const struct {
        std::string name;
        std::string target;
        std::string shown;
    } cases[] = {
        {"unreachable", "postgresql://crm:s3cret@127.0.0.1:1/crm?connect_timeout=2",
         "(database postgresql://crm@127.0.0.1:1/crm?connect_timeout=2;"},
        {"malformed", "postgresql://crm:s3cret@[::1/crm", "(database postgresql://crm@[::1/crm;"},
        {"password parameter", "postgres://127.0.0.1:1/crm?password=s3cret&connect_timeout=2",
         "(database postgres://127.0.0.1:1/crm?connect_timeout=2;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serverOn(c.target);
        EXPECT_EQ(server->wait(), 1);
        const auto err = server->stderrText();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("Failed to initialize database"), std::string::npos) << err;
        EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace crm::testing
