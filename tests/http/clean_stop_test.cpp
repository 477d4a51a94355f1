// SIGTERM and SIGINT stop the server cleanly: no new connections, idle
// keep-alive connections closed, requests under way and their writes
// finished, the -wal file checkpointed, exit 0 within --shutdown-timeout;
// a second signal ends it at once. The restarted server serves the same
// data.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/raw_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Tells the line that announces the stop; passed to waitForLine, so a test goes on only once the
// first signal has been taken in.
bool stopping(const std::string& line) { return line.starts_with("CRM server stopping"); }

// A request whose body has not all arrived: under way when the signal comes.
std::string halfBody(const std::string& session) {
    // Content-Length is 16 but only the 8 bytes `name=Und` are sent, so the server has to wait for
    // 8 more. The rest, `erway&x=`, is exactly 8 bytes and makes the name Underway.
    return "POST /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=" + session +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 16\r\n\r\n"
           "name=Und";
}

TEST(CleanStop, UnderWriteLoadEveryAnsweredWriteIsKept) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        TempDir dir;
        const fs::path db = dir.path() / "crm.db";
        // The names answered with 200. Writers add to it under `mu`; it is read without the lock
        // only after they have been joined. It lives outside the inner block, as does the session,
        // to be checked against the file and the restarted server.
        std::vector<std::string> acked;
        std::string session;
        {
            ServerProcess server({"--addr", "127.0.0.1:0", "--db", db.string()});
            const auto port = server.port();
            session = signUpSession(port, "load@example.com", "Stop");
            ASSERT_FALSE(session.empty());

            // A keep-alive connection left idle after one answer.
            RawClient idle(port);
            ASSERT_TRUE(idle.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
            // Reading the answer to its end leaves the connection open with no request on it,
            // which is the idle state the stop must close.
            idle.readUntil("ok\n");

            constexpr int kWriters = 4;
            std::mutex mu;
            int serverErrors = 0;
            std::latch running(kWriters);
            std::vector<std::thread> writers;
            for (int w = 0; w < kWriters; ++w) {
                writers.emplace_back([&, w] {
                    // A writer has no limit of its own. It ends when a post throws or comes back
                    // with status 0, so the server is under load until it stops.
                    for (int n = 0;; ++n) {
                        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(n);
                        HttpResponse res;
                        try {
                            res = post(port, "/clients", "name=" + name, session);
                        } catch (const std::exception&) {
                            break;  // no longer accepted
                        }
                        // Held to the end of the pass, because both the list and the error count
                        // are shared by the four writers.
                        std::lock_guard lock(mu);
                        if (res.status == 200) acked.push_back(name);
                        if (res.status >= 500) ++serverErrors;
                        // Each writer counts down once, after its third answer (n is 0, 1, 2), so
                        // the signal is sent when all four are well under way.
                        if (n == 2) running.count_down();
                        // Status 0 means no usable answer. The write may or may not be stored, so
                        // the name is neither expected in the file nor counted as a server error.
                        if (res.status == 0) break;
                    }
                });
            }
            running.wait();
            const auto signalled = Clock::now();
            ASSERT_EQ(::kill(server.pid(), signal), 0);
            // The exit is waited for before the writers are joined: they end only once the server
            // no longer answers.
            EXPECT_EQ(server.wait(), 0) << server.stderrText();
            const auto took = Clock::now() - signalled;
            for (auto& t : writers) t.join();

            EXPECT_LT(took, std::chrono::seconds(10));
            EXPECT_EQ(serverErrors, 0);
            EXPECT_TRUE(idle.readToClose());
            EXPECT_NE(server.stdoutText().find("CRM server stopping"), std::string::npos);
            EXPECT_NE(server.stderrText().find("stopped; -wal file checkpointed"),
                      std::string::npos)
                << server.stderrText();
        }
        // The -wal file may be gone or left with no bytes; both count as 0 and show that nothing
        // waits outside the main file.
        EXPECT_EQ(fs::exists(db.string() + "-wal") ? fs::file_size(db.string() + "-wal") : 0u, 0u);
        {
            SqlFile sql(db);
            // Exactly one row for each answered name: 0 would be a lost write, 2 a write applied
            // twice.
            for (const auto& name : acked) {
                EXPECT_EQ(sql.number("SELECT count(*) FROM clients WHERE name = '" + name + "'"), 1)
                    << name;
            }
        }
        // The same file and the old session cookie are used, so the session must outlive the
        // restart too.
        ServerProcess again({"--addr", "127.0.0.1:0", "--db", db.string()});
        const auto page = get(again.port(), "/clients?limit=-1", session);
        EXPECT_EQ(page.status, 200);
        for (const auto& name : acked) {
            // The angle brackets bound the name, so w0-1 is not found inside w0-10.
            EXPECT_NE(page.body.find(">" + name + "<"), std::string::npos) << name;
        }
    }
}

TEST(CleanStop, RequestUnderWayFinishesAndSecondSignalEndsAtOnce) {
    struct Case {
        const char* name;
        bool secondSignal;
    };
    for (const Case c : {Case{"request finishes", false}, Case{"second signal", true}}) {
        SCOPED_TRACE(c.name);
        ServerProcess server;
        const auto port = server.port();
        const auto session = signUpSession(port, "slow@example.com", "Stop");
        RawClient slow(port);
        ASSERT_TRUE(slow.send(halfBody(session)));
        // The connection is served once another request on a new one is.
        ASSERT_EQ(get(port, "/healthz").status, 200);
        ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
        // The second signal, or the rest of the body, must come after the stop has begun. Without
        // this wait the request could finish as an ordinary one.
        ASSERT_FALSE(server.waitForLine(stopping).empty());
        if (c.secondSignal) {
            const auto signalled = Clock::now();
            ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
            // The unfinished request is given up and the exit code is 1, against 0 for a stop that
            // ran its course.
            EXPECT_EQ(server.wait(), 1);
            EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));
            continue;
        }
        // The last 8 of the 16 promised bytes arrive during the stop, and the request must still
        // be carried out and answered.
        ASSERT_TRUE(slow.send("erway&x="));
        slow.readToClose();
        EXPECT_TRUE(slow.received().starts_with("HTTP/1.1 200 ")) << slow.received();
        // HTTP/1.1 keeps connections open by default, so the server has to say that this answer is
        // the last one on it.
        EXPECT_NE(slow.received().find("Connection: close\r\n"), std::string::npos);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(SqlFile(server.dbTarget())
                      .number("SELECT count(*) FROM clients WHERE name = "
                              "'Underway'"),
                  1);
    }
}

TEST(CleanStop, ShutdownTimeoutCutsWhatIsStillUnderWay) {
    TempDir dir;
    // One second keeps the test short, since the body below is never completed and the stop has to
    // run into its limit.
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", (dir.path() / "crm.db").string(),
                          "--shutdown-timeout", "1s"});
    const auto port = server.port();
    RawClient slow(port);
    ASSERT_TRUE(slow.send(halfBody(signUpSession(port, "stuck@example.com", "Stop"))));
    ASSERT_EQ(get(port, "/healthz").status, 200);
    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    // Running into the timeout still counts as a clean stop with exit code 0, unlike a second
    // signal. The 5 second bound leaves room above the 1 second limit.
    EXPECT_EQ(server.wait(), 0);
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_TRUE(slow.readToClose());
    // The cut connection gets no bytes at all, not even an error answer, because its request was
    // never complete.
    EXPECT_EQ(slow.received(), "");
    EXPECT_NE(server.stderrText().find("1 connection cut at the shutdown timeout"),
              std::string::npos)
        << server.stderrText();
}

}  // namespace
}  // namespace crm::testing
