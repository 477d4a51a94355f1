// The server behind Debian's nginx with its default Host rewriting: with the
// proxy trusted, forms pass the same-origin check and the log and the login
// throttle see the real client; the same headers sent straight to the server
// by an untrusted peer change nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/server_process.hpp"

namespace crm::testing {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kProxyAddress = "127.0.0.2";  // nginx connects from here

// One request from the local address `from` to 127.0.0.1:port.
HttpResponse send(const std::string& from, unsigned short port, RequestSpec spec) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.open(tcp::v4());
    socket.bind({asio::ip::make_address(from), 0});
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> req(http::string_to_verb(spec.method), spec.target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set(http::field::connection, "close");
    if (!spec.cookie.empty()) req.set(http::field::cookie, "session=" + spec.cookie);
    for (const auto& [name, value] : spec.headers) req.insert(name, value);
    if (!spec.body.empty() || spec.method == "POST") {
        req.set(http::field::content_type, spec.contentType);
        req.body() = spec.body;
        req.prepare_payload();
    }
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    HttpResponse out;
    out.status = static_cast<int>(res.result_int());
    for (const auto& field : res) {
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    out.body = res.body();
    return out;
}

// A port that was free a moment ago, for nginx, which cannot report one it
// picked itself.
unsigned short freePort() {
    asio::io_context ioc;
    tcp::acceptor probe(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();
}

// nginx in the foreground, one process, with every file in `dir`.
class Nginx {
public:
    Nginx(const std::filesystem::path& dir, unsigned short upstream) : port_(freePort()) {
        std::filesystem::create_directories(dir / "tmp");
        std::ofstream(dir / "nginx.conf")
            << "daemon off; master_process off; pid " << (dir / "nginx.pid").string()
            << "; error_log " << (dir / "error.log").string() << ";\n"
            << "events { worker_connections 512; }\n"
            << "http {\n  access_log off;\n"
            << "  client_body_temp_path " << (dir / "tmp").string() << ";\n"
            << "  proxy_temp_path " << (dir / "tmp").string() << ";\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
            << "    location / {\n      proxy_pass http://127.0.0.1:" << upstream << ";\n"
            << "      proxy_bind " << kProxyAddress << ";\n"
            << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
            << "      proxy_set_header X-Forwarded-Host $http_host;\n"
            << "      proxy_set_header X-Forwarded-Proto $scheme;\n    }\n  }\n}\n";
        process_ = std::make_unique<ServerProcess>(
            ServerProcess::Program{{kNginx, "-p", dir.string(), "-c", (dir / "nginx.conf").string(),
                                    "-e", (dir / "error.log").string()}},
            dir.string());
    }
    ~Nginx() { ::kill(process_->pid(), SIGTERM); }

    // Waits until nginx accepts connections; false when it has not within
    // ten seconds (its error log then says why).
    bool ready() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        asio::io_context ioc;
        while (std::chrono::steady_clock::now() < deadline) {
            tcp::socket socket(ioc);
            boost::system::error_code ec;
            socket.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
            if (!ec) return true;
            std::this_thread::yield();
        }
        return false;
    }
    unsigned short port() const { return port_; }

private:
    unsigned short port_;
    std::unique_ptr<ServerProcess> process_;
};

TEST(BehindNginx, FormsWorkAndTheRealClientIsSeen) {
    if (!std::filesystem::exists(kNginx)) GTEST_SKIP() << "nginx is not installed";
    TempDir dir;
    ServerProcess server({"--addr", "127.0.0.1:0", "--db", (dir.path() / "crm.db").string(),
                          "--trust-proxy", std::string(kProxyAddress) + "/32"});
    const auto port = server.port();
    Nginx nginx(dir.path() / "nginx", port);
    ASSERT_TRUE(nginx.ready());
    const std::string origin = "http://127.0.0.1:" + std::to_string(nginx.port());

    // Through the proxy, the browser's Origin names the proxy's address while
    // nginx sends the backend's as Host.
    const auto signup = send("127.0.0.5", nginx.port(),
                             {.method = "POST",
                              .target = "/auth/signup",
                              .body = "email=kim%40example.com&name=Kim&password=pw",
                              .headers = {{"Origin", origin}}});
    ASSERT_EQ(signup.status, 302) << signup.body;
    const auto created = send("127.0.0.5", nginx.port(),
                              {.method = "POST",
                               .target = "/clients",
                               .body = "name=Proxied",
                               .cookie = sessionCookie(signup),
                               .headers = {{"Origin", origin}}});
    EXPECT_EQ(created.status, 200) << created.body;
    EXPECT_FALSE(server
                     .waitForLine([](const std::string& line) {
                         return line.find("\"POST http://127.0.0.1:") != std::string::npos &&
                                line.find("/clients HTTP/1.0\" from 127.0.0.5 - ") !=
                                    std::string::npos;
                     })
                     .empty())
        << server.stdoutText();

    // A foreign page's form through the proxy is still refused.
    const auto foreign = send("127.0.0.5", nginx.port(),
                              {.method = "POST",
                               .target = "/clients",
                               .body = "name=Forged",
                               .cookie = sessionCookie(signup),
                               .headers = {{"Origin", "http://evil.example"}}});
    EXPECT_EQ(foreign.status, 403);

    // Failed logins count against the real client behind the proxy: a burst
    // from .5, admitted before its hashes end, runs past its address's budget
    // of 30, while .6 through the same proxy is still heard.
    auto fail = [&](const std::string& from, unsigned short to, int n,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
        return send(from, to,
                    {.method = "POST",
                     .target = "/auth/login",
                     .body = "email=guess" + std::to_string(n) + "%40example.com&password=no",
                     .headers = std::move(headers)});
    };
    // One failure first: a budget with failures behind it lends a turn to
    // each attempt as it is admitted, so the burst cannot all pass.
    ASSERT_EQ(fail("127.0.0.5", nginx.port(), 99).status, 401);
    constexpr int kBurst = 45;
    std::atomic<int> refused{0};
    std::atomic<int> heard{0};
    std::vector<std::thread> burst;
    for (int i = 0; i < kBurst; ++i) {
        burst.emplace_back([&, i] {
            try {
                const int status = fail("127.0.0.5", nginx.port(), i).status;
                if (status == 429) ++refused;
                if (status == 401) ++heard;
            } catch (const std::exception&) {
                // Counted as neither: the sum below shows it.
            }
        });
    }
    for (auto& t : burst) t.join();
    EXPECT_GE(refused.load(), 1);
    EXPECT_EQ(refused.load() + heard.load(), kBurst);
    EXPECT_EQ(fail("127.0.0.6", nginx.port(), 100).status, 401);

    // Straight to the server from an untrusted peer, the same headers change
    // nothing: neither the throttled client's address nor the origin.
    EXPECT_EQ(fail("127.0.0.6", port, 101, {{"X-Forwarded-For", "127.0.0.5"}}).status, 401);
    const auto forged = send("127.0.0.6", port,
                             {.method = "POST",
                              .target = "/clients",
                              .body = "name=Forged",
                              .cookie = sessionCookie(signup),
                              .headers = {{"Origin", "https://crm.example.com"},
                                          {"X-Forwarded-Host", "crm.example.com"},
                                          {"X-Forwarded-Proto", "https"}}});
    EXPECT_EQ(forged.status, 403);
    EXPECT_FALSE(server
                     .waitForLine([](const std::string& line) {
                         return line.find("/auth/login HTTP/1.1\" from 127.0.0.6:") !=
                                std::string::npos;
                     })
                     .empty());
}

}  // namespace
}  // namespace crm::testing
