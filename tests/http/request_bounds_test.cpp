// The server binary over real sockets: what a request may make the server
// hold. Fields past their count, bodies past 10 MiB, bodies that take too
// long and bodies past what all connections together may hold are each
// answered before any handler runs, and nothing of them is stored.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/raw_client.hpp"
#include "tests/support/server_process.hpp"
#include "tests/support/server_suite.hpp"
#include "tests/support/sql_file.hpp"

namespace crm::testing {
namespace {

using namespace std::chrono_literals;

// `n` fields "f=1" joined by '&'.
std::string fields(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += i == 0 ? "f=1" : "&f=1";
    return out;
}

class RequestBoundsTest : public ServerSuite {};

TEST_F(RequestBoundsTest, FieldsAreCountedUpToTheBound) {
    struct Case {
        std::string name;
        RequestSpec spec;
        int status;
        std::string body;  // the whole body when not empty
    };
    const Case cases[] = {
        {"1000 query fields", {.target = "/auth/login?" + fields(1000)}, 200, ""},
        {"1001 query fields",
         {.target = "/auth/login?" + fields(1001)},
         400,
         "Too many query fields: at most 1000\n"},
        {"1000 form fields",
         {.method = "POST", .target = "/auth/login", .body = fields(1000)},
         401,
         ""},
        {"1001 form fields",
         {.method = "POST", .target = "/auth/login", .body = fields(1001)},
         413,
         "Too many form fields: at most 1000\n"},
        {"a field bomb of half a million",
         {.method = "POST", .target = "/nowhere", .body = fields(500'000)},
         413,
         "Too many form fields: at most 1000\n"},
        {"empty pieces are not fields",
         {.method = "POST", .target = "/auth/login", .body = std::string(5000, '&')},
         401,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = request(port_, c.spec);
        EXPECT_EQ(res.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(res.body, c.body);
            EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
}

// An edit whose body is over 10 MiB is refused whole, whether it says so
// in its header or it is found while reading: the record keeps its values.
TEST_F(RequestBoundsTest, BodyOver10MiBIsRefusedAndChangesNothing) {
    const auto session = signUpSession(port_, "bounds@example.com", "Bounds");
    ASSERT_FALSE(session.empty());
    ASSERT_EQ(post(port_, "/clients", "name=Kept&phone=555&notes=kept", session).status, 200);
    SqlFile sql(server_->dbTarget());
    const std::string id = sql.text("SELECT client_id FROM clients WHERE name = 'Kept'");
    const auto clients = sql.number("SELECT count(*) FROM clients");
    const std::string fields = " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=" + session +
                               "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const std::string head = "PUT /clients/" + id + fields;
    const std::string aBody = "name=&phone=&notes=" + std::string(64 * 1024, 'x');
    struct Case {
        std::string name, opening;
    };
    const Case cases[] = {
        {"declared", head + "Content-Length: 10485761\r\n\r\n" + aBody},
        {"declared, waiting to continue",
         head + "Content-Length: 10485761\r\nExpect: 100-continue\r\n\r\n"},
        {"chunked", head + "Transfer-Encoding: chunked\r\n\r\nA00001\r\n" + aBody},
        {"declared, creating",
         "POST /clients" + fields + "Content-Length: 10485761\r\n\r\n" + aBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(port_);
        ASSERT_TRUE(client.send(c.opening));
        // The rest of a chunked body, past the bound, in case the bound is
        // only seen once it is crossed.
        if (c.name == "chunked") client.send(std::string(10 << 20, 'x'));
        client.readUntil("\r\n\r\n");
        EXPECT_TRUE(client.received().starts_with("HTTP/1.1 413 ")) << client.received();
        EXPECT_EQ(client.received().find("100 Continue"), std::string::npos);
    }
    EXPECT_EQ(
        sql.text("SELECT name || '/' || phone || '/' || notes FROM clients WHERE client_id = " +
                 id),
        "Kept/555/kept");
    EXPECT_EQ(sql.number("SELECT count(*) FROM clients"), clients);
}

// A server with small bounds on bodies: a body has two seconds at most, and
// the connections together hold 1 MiB of bodies at most.
class BodyLimitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
            "--addr", "127.0.0.1:0", "--body-timeout", "2s", "--body-grace", "60s",
            "--min-body-rate", "1", "--body-memory", "1048576"});
        port_ = server_->port();
    }
    static void TearDownTestSuite() { server_.reset(); }

    static inline std::unique_ptr<ServerProcess> server_;
    static inline unsigned short port_ = 0;
};

// A body still arriving at its deadline is answered 408 and the connection
// closed, however steadily it arrives.
TEST_F(BodyLimitsTest, BodyPastItsDeadlineIsAnswered408) {
    RawClient client(port_, 0, 60);
    // Taken before the header goes, so that however late this thread runs
    // again the deadline cannot look early.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        client.send("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n"
                    "Content-Type: application/x-www-form-urlencoded\r\n\r\nemail=x"));
    EXPECT_TRUE(client.readToClose());
    EXPECT_TRUE(client.received().starts_with("HTTP/1.1 408 ")) << client.received();
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 1500ms);
    EXPECT_EQ(get(port_, "/auth/login").status, 200);
}

// Bodies that together would pass what the connections may hold: the one
// whose bytes would pass it is answered 503 and closed, and what it held is
// given back, so that a body within the bound is served after it.
TEST_F(BodyLimitsTest, BodiesPastTheSharedBudgetAreRefused) {
    const auto head = [](std::size_t length) {
        return "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\nemail=x&password=";
    };
    RawClient over(port_, 0, 60);
    ASSERT_TRUE(over.send(head(2'000'000)));
    // Sent until refused; the server may stop reading it first.
    for (int i = 0; i < 20 && over.send(std::string(100'000, 'p')); ++i) {
    }
    EXPECT_TRUE(over.readToClose());
    EXPECT_TRUE(over.received().starts_with("HTTP/1.1 503 ")) << over.received();

    RawClient within(port_, 0, 60);
    ASSERT_TRUE(within.send(head(700'000) + std::string(700'000 - 17, 'p')));
    EXPECT_TRUE(within.readToClose());
    // Served: the password is over its field's length.
    EXPECT_TRUE(within.received().starts_with("HTTP/1.1 400 ")) << within.received();
}

}  // namespace
}  // namespace crm::testing
