// The platform layer in-process, over a real socket: form reading, exception
// recovery and the request id, with handlers that only tests have.
#include "internal/web/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "internal/web/middleware.hpp"
#include "tests/support/http_client.hpp"

namespace crm::web {
namespace {

using crm::testing::request;

const std::string kLine = std::string(1023, 'x') + "\n";
constexpr int kLargeLines = 3 * 1024 + 7;

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Router& root = router_;
        root.use(recoverer(false));
        root.use(requestId());
        root.post(
            "/echo", [](ResponseWriter& w, Request& r) { w.write(r.formValue("name")); },
            RunsOn::writes);
        root.get(
            "/boom", [](ResponseWriter&, Request&) { throw std::runtime_error("boom"); },
            RunsOn::loop);
        root.get(
            "/late",
            [](ResponseWriter& w, Request&) {
                w.writeHeader(201);
                w.write("partial");
                throw std::runtime_error("after writing");
            },
            RunsOn::loop);
        root.get(
            "/id", [](ResponseWriter& w, Request& r) { w.write(r.requestId()); }, RunsOn::loop);
        root.get(
            "/held",
            [this](ResponseWriter& w, Request&) {
                held_.count_down();
                release_.wait();
                w.write("held");
            },
            RunsOn::pool);
        root.get(
            "/where",
            [](ResponseWriter& w, Request& r) {
                w.write(r.runsOn() == RunsOn::pool ? "pool" : "loop");
            },
            Placement(+[](const Request& r) {
                return r.queryValue("wide") == "1" ? RunsOn::pool : RunsOn::loop;
            }));
        // Three pieces and a bit, a line at a time.
        const Handler large = [this](ResponseWriter& w, Request&) {
            ++largeRuns_;
            for (int i = 0; i < kLargeLines; ++i) w.write(kLine);
        };
        root.get("/large", large, RunsOn::pool);
        root.handle(http::verb::head, "/large", large, RunsOn::pool);
        root.get(
            "/large-late",
            [](ResponseWriter& w, Request&) {
                for (int i = 0; i < kLargeLines; ++i) w.write(kLine);
                throw std::runtime_error("after a piece went out");
            },
            RunsOn::pool);
        // One I/O thread: whatever ran on it would hold up every other request.
        server_ = std::make_unique<Server>(root, ServerThreads{.io = 1, .writes = 2, .pages = 2});
        ASSERT_FALSE(server_->listen("127.0.0.1:0"));
        port_ = server_->port();
        thread_ = std::thread([this] { server_->serve(); });
    }

    void TearDown() override {
        if (!release_.try_wait()) release_.count_down();
        server_->stop();
        thread_.join();
    }

    Router router_;          // the server's handler routes through it
    std::latch held_{1};     // "/held" has begun
    std::latch release_{1};  // lets "/held" finish
    std::atomic<int> largeRuns_{0};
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

// A route runs where it was registered to, decided before its handler
// runs: a request held on the page pool holds up nothing on the loop.
TEST_F(ServerTest, RoutesRunWhereTheySay) {
    auto held = std::async(std::launch::async, [&] { return request(port_, {.target = "/held"}); });
    held_.wait();
    struct Case {
        std::string target, want;
    };
    const Case cases[] = {
        {"/id", "-000002"},
        {"/where", "loop"},
        {"/where?wide=1", "pool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto res = request(port_, {.target = c.target});
        EXPECT_EQ(res.status, 200);
        EXPECT_TRUE(res.body.ends_with(c.want)) << res.body;
    }
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release_.count_down();
    EXPECT_EQ(held.get().body, "held");
}

TEST_F(ServerTest, RequestIdIsGivenOrGenerated) {
    EXPECT_EQ(request(port_, {.target = "/id", .headers = {{"X-Request-Id", "abc"}}}).body, "abc");
    const auto first = request(port_, {.target = "/id"}).body;
    const auto second = request(port_, {.target = "/id"}).body;
    EXPECT_TRUE(first.ends_with("-000001")) << first;
    EXPECT_TRUE(second.ends_with("-000002")) << second;
    EXPECT_EQ(first.substr(0, first.size() - 6), second.substr(0, second.size() - 6));
}

// What follows the header of a raw response.
std::string bodyOf(const std::string& raw) {
    const auto end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

TEST_F(ServerTest, LargeBodiesAreSentInChunksAndHeadOnlyCountsThem) {
    const auto get = crm::testing::exchangeRaw(
        port_, "GET /large HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(get.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(get.find("Content-Length"), std::string::npos);
    // Whole pieces of at least a mebibyte, the rest, and the last chunk.
    std::string body = bodyOf(get);
    std::string joined;
    while (!body.empty()) {
        const auto eol = body.find("\r\n");
        ASSERT_NE(eol, std::string::npos);
        const auto size = std::stoull(body.substr(0, eol), nullptr, 16);
        joined += body.substr(eol + 2, size);
        body.erase(0, eol + 2 + size + 2);
        if (size == 0) break;
    }
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(joined.size(), kLine.size() * kLargeLines);
    EXPECT_EQ(joined.find_first_not_of(kLine), std::string::npos);
    // Built once, where it is sent from.
    EXPECT_EQ(largeRuns_, 1);

    const auto head = crm::testing::exchangeRaw(
        port_, "HEAD /large HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(
        head.find("\r\nContent-Length: " + std::to_string(kLine.size() * kLargeLines) + "\r\n"),
        std::string::npos)
        << head;
    EXPECT_EQ(bodyOf(head), "");
}

TEST_F(ServerTest, FailureAfterAPieceCutsTheBodyOffAndEndsOnlyThatConnection) {
    const auto raw =
        crm::testing::exchangeRaw(port_, "GET /large-late HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_GT(raw.size(), std::size_t{1} << 20);
    EXPECT_FALSE(raw.ends_with("\r\n0\r\n\r\n"));
    EXPECT_EQ(request(port_, {.target = "/id", .headers = {{"X-Request-Id", "on"}}}).body, "on");
}

// With the store across a network, what the routes place on the loop runs on
// the request threads: the one I/O thread stays free for what never reads the
// store, the probe threads for the readiness check, and the page pool for
// the wide pages, even while every request thread waits.
TEST(ServerPlacement, StoreAcrossANetworkLeavesTheLoopAndTheProbesFree) {
    constexpr int kRequestThreads = 2;
    std::latch begun(kRequestThreads);
    std::latch release(1);
    Router root;
    root.get(
        "/reads",
        [&](ResponseWriter& w, Request&) {
            begun.count_down();
            release.wait();
            w.write("read");
        },
        RunsOn::loop);
    root.get(
        "/alive", [](ResponseWriter& w, Request&) { w.write("alive"); }, RunsOn::io);
    root.get(
        "/ready", [](ResponseWriter& w, Request&) { w.write("ready"); }, RunsOn::probe);
    root.get(
        "/wide", [](ResponseWriter& w, Request&) { w.write("wide"); }, RunsOn::pool);
    Server server(root, ServerThreads{.io = 1,
                                      .writes = 1,
                                      .pages = 1,
                                      .probes = 1,
                                      .storeOnLoop = false,
                                      .requests = kRequestThreads});
    ASSERT_FALSE(server.listen("127.0.0.1:0"));
    const auto port = server.port();
    std::thread serving([&] { server.serve(); });

    std::vector<std::future<crm::testing::HttpResponse>> reads;
    for (int i = 0; i < kRequestThreads; ++i) {
        reads.push_back(
            std::async(std::launch::async, [port] { return request(port, {.target = "/reads"}); }));
    }
    begun.wait();
    EXPECT_EQ(request(port, {.target = "/alive"}).body, "alive");
    EXPECT_EQ(request(port, {.target = "/ready"}).body, "ready");
    EXPECT_EQ(request(port, {.target = "/wide"}).body, "wide");
    release.count_down();
    for (auto& r : reads) EXPECT_EQ(r.get().body, "read");
    server.stop();
    serving.join();
}

}  // namespace
}  // namespace crm::web
