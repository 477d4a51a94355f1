// The platform layer in-process, over a real socket: form reading, exception
// recovery and the request id, with handlers that only tests have.
#include "internal/web/server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "internal/web/middleware.hpp"
#include "tests/support/http_client.hpp"

namespace crm::web {
namespace {

using crm::testing::request;

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Router& root = router_;
        root.use(recoverer(false));
        root.use(requestId());
        root.post("/echo", [](ResponseWriter& w, Request& r) { w.write(r.formValue("name")); });
        root.get("/boom", [](ResponseWriter&, Request&) { throw std::runtime_error("boom"); });
        root.get("/late", [](ResponseWriter& w, Request&) {
            w.writeHeader(201);
            w.write("partial");
            throw std::runtime_error("after writing");
        });
        root.get("/id", [](ResponseWriter& w, Request& r) { w.write(r.requestId()); });
        server_ = std::make_unique<Server>(root.handler(), 2, 2);
        ASSERT_FALSE(server_->listen("127.0.0.1:0"));
        port_ = server_->port();
        thread_ = std::thread([this] { server_->serve(); });
    }

    void TearDown() override {
        server_->stop();
        thread_.join();
    }

    Router router_;  // the server's handler routes through it
    std::unique_ptr<Server> server_;
    std::thread thread_;
    unsigned short port_ = 0;
};

TEST_F(ServerTest, FormValuesPreferTheUrlEncodedBody) {
    struct Case {
        std::string name, target, body, contentType, want;
    };
    const std::string multipart =
        "--X\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\na\r\n--X--\r\n";
    const Case cases[] = {
        {"body wins", "/echo?name=b", "name=a", "application/x-www-form-urlencoded", "a"},
        {"media type in any case with parameters", "/echo?name=b", "name=a",
         "Application/X-WWW-Form-Urlencoded; charset=utf-8", "a"},
        {"query when the body lacks it", "/echo?name=b", "other=1",
         "application/x-www-form-urlencoded", "b"},
        {"multipart is never read", "/echo?name=b", multipart, "multipart/form-data; boundary=X",
         "b"},
        {"decoding", "/echo", "name=%41+b%2", "application/x-www-form-urlencoded", ""},
        {"plus and escapes", "/echo", "name=%41+b", "application/x-www-form-urlencoded", "A b"},
        {"absent", "/echo", "", "application/x-www-form-urlencoded", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = request(
            port_,
            {.method = "POST", .target = c.target, .body = c.body, .contentType = c.contentType});
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, c.want);
    }
}

TEST_F(ServerTest, ExceptionsBecome500OnlyWhenNothingWasWritten) {
    auto res = request(port_, {.target = "/boom"});
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body, "");

    res = request(port_, {.target = "/late"});
    EXPECT_EQ(res.status, 201);
    EXPECT_EQ(res.body, "partial");

    // A connection being upgraded gets no 500 of the recovery's making.
    res = crm::testing::exchange(port_,
                                 "GET /boom HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\n\r\n");
    EXPECT_EQ(res.status, 200);

    EXPECT_EQ(request(port_, {.method = "POST", .target = "/echo", .body = "name=ok"}).body, "ok");
}

TEST_F(ServerTest, RequestIdIsGivenOrGenerated) {
    EXPECT_EQ(request(port_, {.target = "/id", .headers = {{"X-Request-Id", "abc"}}}).body, "abc");
    const auto first = request(port_, {.target = "/id"}).body;
    const auto second = request(port_, {.target = "/id"}).body;
    EXPECT_TRUE(first.ends_with("-000001")) << first;
    EXPECT_TRUE(second.ends_with("-000002")) << second;
    EXPECT_EQ(first.substr(0, first.size() - 6), second.substr(0, second.size() - 6));
}

}  // namespace
}  // namespace crm::web
