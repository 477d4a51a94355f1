// The server binary over a real socket: redirects, the dashboard, the
// router's own answers, bad input, the log line and start-up failures.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

class SpineTest : public ServerSuite {
protected:
    // A session row for account 1 that expires `secondsLeft` from now.
    static std::string addSession(const std::string& id, std::int64_t secondsLeft) {
        SqlFile sql(server_->dbTarget());
        sql.exec("INSERT INTO sessions (session_id, account_id, expires) VALUES ('" + id +
                 "', 1, " + std::to_string(std::time(nullptr) + secondsLeft) + ")");
        return id;
    }

    // The log line of the only request to `target`.
    static std::string logLineFor(const std::string& method, const std::string& target) {
        const std::string needle =
            "\"" + method + " http://127.0.0.1:" + std::to_string(port_) + target + " HTTP/1.1\"";
        return server_->waitForLine(
            [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }
};

TEST_F(SpineTest, WithoutValidSessionRootRedirectsToLogin) {
    addSession("expired-now", 0);
    for (const char* cookie : {"", "unknown", "expired-now"}) {
        SCOPED_TRACE(cookie);
        const auto res = get(port_, "/", cookie);
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
        EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(res.body, "<a href=\"/auth/login\">Found</a>.\n\n");
    }
}

TEST_F(SpineTest, ValidSessionShowsDashboard) {
    const auto res = get(port_, "/", addSession("valid-for-an-hour", 3600));
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(res.body.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(res.body.find("<head><title>Dashboard</title></head>"), std::string::npos);
    EXPECT_NE(res.body.find("<h1>Welcome to CRM</h1>"), std::string::npos);
    EXPECT_NE(
        res.body.find("<a href=\"/clients\">Clients</a> | <a href=\"/customers\">Customers</a>"
                      " | <a href=\"/services\">Services</a> | <a href=\"/scheduling\">"
                      "Scheduling</a> | <a href=\"/payments\">Payments</a> | <a href=\""
                      "/questions\">Questions</a> | <a href=\"/answers\">Answers</a> | "
                      "<a href=\"/auth/account\">Account</a> | <a href=\"/agenda\">Agenda</a> | "
                      "<a href=\"/reports\">Reports</a> | "
                      "<a href=\"/settings\">Settings</a> | <form method=\"POST\" "
                      "action=\"/auth/logout\" style=\"display:inline\"><button "
                      "type=\"submit\">Logout</button></form>"),
        std::string::npos);
}

TEST_F(SpineTest, OnlyTheFirstSessionCookieCounts) {
    const auto valid = addSession("first-valid", 100);
    auto res = request(port_, {.headers = {{"Cookie", "session=unknown; session=" + valid}}});
    EXPECT_EQ(res.status, 302);
    res = request(port_, {.headers = {{"Cookie", "a=b; session=\"" + valid + "\""}}});
    EXPECT_EQ(res.status, 200);
}

TEST_F(SpineTest, RouterAnswersUnknownPathsAndMethods) {
    struct Case {
        std::string method, target;
        int status;
        std::set<std::string> allow;
    };
    const Case cases[] = {
        {"HEAD", "/", 405, {"GET"}},
        {"POST", "/", 405, {"GET"}},
        {"DELETE", "/clients", 405, {"GET", "POST"}},
        {"POST", "/clients/7", 405, {"GET", "PUT", "DELETE"}},
        {"GET", "/auth/logout", 405, {"POST"}},
        {"PROPFIND", "/", 405, {}},
        {"GET", "/clients/7/", 404, {}},
        {"GET", "/clients/7/x", 404, {}},
        {"GET", "/auth", 404, {}},
        {"GET", "/auth/", 404, {}},
        {"GET", "/auth/login/", 404, {}},
        {"GET", "/nowhere", 404, {}},
        {"GET", "/Clients", 404, {}},
        {"GET", "/clients/", 302, {}},
        {"GET", "/clients?limit=5", 302, {}},
        {"GET", "/%63lients", 404, {}},  // an escape that plain encoding would not write
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        const auto res = request(port_, {.method = c.method, .target = c.target});
        EXPECT_EQ(res.status, c.status);
        const auto allow = res.headerValues("Allow");
        EXPECT_EQ(std::set<std::string>(allow.begin(), allow.end()), c.allow);
        EXPECT_EQ(allow.size(), c.allow.size());
        if (c.status == 405) {
            EXPECT_EQ(res.body, "");
            EXPECT_FALSE(res.hasHeader("Content-Type"));
        }
        if (c.status == 404) {
            EXPECT_EQ(res.body, "404 page not found\n");
            EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
        }
    }
}

TEST_F(SpineTest, CrossOriginStateChangesAreRefused) {
    const std::string self = "http://127.0.0.1:" + std::to_string(port_);
    struct Case {
        std::string name, method;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    };
    const Case cases[] = {
        {"no browser headers", "POST", {}, 302},
        {"same-origin fetch", "POST", {{"Sec-Fetch-Site", "same-origin"}}, 302},
        {"typed address", "POST", {{"Sec-Fetch-Site", "none"}}, 302},
        {"cross-site fetch", "POST", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"same-site fetch", "POST", {{"Sec-Fetch-Site", "same-site"}}, 403},
        {"fetch site wins over origin",
         "POST",
         {{"Sec-Fetch-Site", "cross-site"}, {"Origin", self}},
         403},
        {"own origin", "POST", {{"Origin", self}}, 302},
        {"other origin", "POST", {{"Origin", "http://evil.example"}}, 403},
        {"other port", "POST", {{"Origin", "http://127.0.0.1:1"}}, 403},
        {"opaque origin", "POST", {{"Origin", "null"}}, 403},
        {"delete from elsewhere", "DELETE", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"second fetch site from elsewhere",
         "POST",
         {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "cross-site"}},
         403},
        {"second origin elsewhere",
         "POST",
         {{"Origin", self}, {"Origin", "http://evil.example"}},
         403},
        {"both origins own", "POST", {{"Origin", self}, {"Origin", self}}, 302},
        {"reading is not judged", "GET", {{"Sec-Fetch-Site", "cross-site"}}, 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res =
            request(port_, {.method = c.method, .target = "/auth/logout", .headers = c.headers});
        EXPECT_EQ(res.status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(res.body, "Cross-origin request refused\n");
            EXPECT_FALSE(res.hasHeader("Set-Cookie"));
        }
    }
}

TEST_F(SpineTest, BadInputGetsCleanAnswers) {
    const std::string host = "Host: 127.0.0.1\r\n";
    struct Case {
        std::string name, raw;
        std::string statusLine;
    };
    const Case cases[] = {
        {"garbage", "GARBAGE\r\n\r\n", "HTTP/1.1 400 "},
        {"bad escape", "GET /%zz HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 400 "},
        {"huge header",
         "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(2 << 20, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 "},
        {"bad length", "POST / HTTP/1.1\r\n" + host + "Content-Length: x\r\n\r\n", "HTTP/1.1 400 "},
        {"huge chunked body",
         "POST /auth/login HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nA00001\r\n" +
             std::string(0xA00001, 'a') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = exchangeRaw(port_, c.raw);
        EXPECT_TRUE(raw.starts_with(c.statusLine)) << raw.substr(0, 80);
    }

    // A body over 10 MiB is refused whole: no handler runs without it.
    const std::string big = "email=x&password=" + std::string(10 * 1024 * 1024, 'p');
    auto res = request(port_, {.method = "POST", .target = "/auth/login?email=a", .body = big});
    EXPECT_EQ(res.status, 413);

    const auto session = addSession("huge-ids", 100);
    res = get(port_, "/clients/99999999999999999999999", session);
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, "Client not found\n");

    EXPECT_EQ(get(port_, "/").status, 302);  // still serving
}

TEST_F(SpineTest, HostHeaderMustBeOneInHttp11) {
    struct Case {
        std::string name, raw;
        std::string statusLine;
    };
    const Case cases[] = {
        {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 400 "},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\nConnection: close\r\n\r\n",
         "HTTP/1.1 400 "},
        {"two Hosts in HTTP/1.0", "GET / HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n", "HTTP/1.1 400 "},
        {"one Host", "GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", "HTTP/1.1 302 "},
        {"empty Host", "GET / HTTP/1.1\r\nHost:\r\nConnection: close\r\n\r\n", "HTTP/1.1 302 "},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 302 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = exchangeRaw(port_, c.raw);
        EXPECT_TRUE(raw.starts_with(c.statusLine)) << raw.substr(0, 80);
    }
}

TEST_F(SpineTest, LogLineMasksPasswords) {
    struct Case {
        std::string sent, logged;
    };
    const Case cases[] = {
        {"/mask1?password=s3cret", "/mask1?password=********"},
        {"/mask2?email=a%40b.c&password=s3cret&x=1", "/mask2?email=a%40b.c&password=********&x=1"},
        {"/mask3?pass%77ord=s3cret", "/mask3?pass%77ord=********"},
        {"/mask4?x=1;password=s3cret", "/mask4?x=1;password=********"},
        {"/mask5?password=", "/mask5?password=********"},
        {"/mask6?passwords=kept&password", "/mask6?passwords=kept&password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        request(port_, {.method = "POST", .target = c.sent});
        EXPECT_NE(logLineFor("POST", c.logged), "");
    }
    EXPECT_EQ(server_->stdoutText().find("s3cret"), std::string::npos);
}

TEST_F(SpineTest, LogLineLayout) {
    get(port_, "/log-probe?x=1");
    const auto line = logLineFor("GET", "/log-probe?x=1");
    const std::regex layout(
        R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "GET http://127\.0\.0\.1:\d+/log-probe\?x=1 )"
        R"(HTTP/1\.1" from 127\.0\.0\.1:\d+ - 404 19B in \d+(\.\d+)?(ns|µs|ms|s))");
    EXPECT_TRUE(std::regex_match(line, layout)) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos);

    // A handler that set only a header (the update's HX-Refresh) was
    // answered 200, and the line says so.
    request(port_,
            {.method = "PUT", .target = "/clients/424242", .cookie = addSession("log", 100)});
    EXPECT_NE(logLineFor("PUT", "/clients/424242").find(" - 200 0B in "), std::string::npos);

    get(port_, "/clients/guarded");
    EXPECT_NE(logLineFor("GET", "/clients/guarded").find(" - 302 "), std::string::npos);
}

TEST(StartUp, PortInUseExitsWithOne) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    TempDir tmp;
    const auto addr = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    ServerProcess server({"--addr", addr, "--db", (tmp.path() / "crm.db").string()});
    EXPECT_EQ(server.wait(), 1);
    EXPECT_TRUE(server.stdoutText().starts_with("CRM server running on http://localhost:"));
    const std::regex logged(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} listen tcp .*in use\n)");
    EXPECT_TRUE(std::regex_match(server.stderrText(), logged)) << server.stderrText();
}

TEST(StartUp, MissingTemplatesExitWithTwoAfterOpeningTheDatabase) {
    TempDir cwd;
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", "data/crm.db"}, cwd.path().string());
    EXPECT_EQ(server.wait(), 2);
    EXPECT_NE(server.stderrText().find("internal/templates/*.html"), std::string::npos)
        << server.stderrText();
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "data" / "crm.db"));
    EXPECT_EQ(server.stdoutText(), "");
}

TEST(StartUp, EmptyDatabasePathIsRefused) {
    for (const auto& args : {std::vector<std::string>{"--addr", "127.0.0.1:0", "--db", ""},
                             std::vector<std::string>{"--addr", "127.0.0.1:0", "--db="}}) {
        SCOPED_TRACE(args.back());
        TempDir cwd;
        ServerProcess server(args, cwd.path().string());
        EXPECT_EQ(server.wait(), 2);
        EXPECT_TRUE(server.stderrText().starts_with(
            "invalid value \"\" for flag --db: the path is empty\n"))
            << server.stderrText();
        EXPECT_EQ(server.stdoutText(), "");
        EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    }
}

TEST(StartUp, UnusableDatabaseExitsWithOne) {
    TempDir tmp;
    std::ofstream(tmp.path() / "file") << "x";
    const std::string db = (tmp.path() / "file" / "crm.db").string();
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", db});
    EXPECT_EQ(server.wait(), 1);
    // One line that says what failed, which file it was and how to pick another.
    EXPECT_NE(server.stderrText().find("Failed to initialize database: failed to create data "
                                       "directory: mkdir " +
                                       (tmp.path() / "file").string() +
                                       ": Not a directory (database file " + db +
                                       "; choose another with --db PATH)\n"),
              std::string::npos)
        << server.stderrText();
    EXPECT_EQ(server.stdoutText(), "");
}

}  // namespace
}  // namespace crm::testing
