// One connection carrying several requests over a real socket: a kept-alive
// connection serves the next request after its answer, and an answer to HEAD
// ends with its header, so the next answer follows at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/raw_client.hpp"
#include "tests/support/server_suite.hpp"

namespace crm::testing {
namespace {

using ConnectionTest = ServerSuite;

const std::string kLogin = "GET /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";

// The Content-Length of the answer whose header starts at `from`.
std::size_t contentLength(const std::string& in, std::size_t from) {
    const std::string name = "\r\nContent-Length: ";
    const auto at = in.find(name, from);
    if (at == std::string::npos) return 0;
    return std::stoul(in.substr(at + name.size()));
}

TEST_F(ConnectionTest, KeptAliveConnectionServesTheNextRequest) {
    RawClient client(port_);
    ASSERT_TRUE(client.connected());
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        ASSERT_TRUE(client.send(kLogin + "\r\n"));
        const auto headerEnd = client.readUntil("\r\n\r\n", from).find("\r\n\r\n", from);
        ASSERT_NE(headerEnd, std::string::npos) << client.received().substr(from);
        const std::string& in = client.received();
        EXPECT_TRUE(in.substr(from).starts_with("HTTP/1.1 200 ")) << in.substr(from);
        EXPECT_EQ(in.substr(from, headerEnd - from).find("Connection: close"), std::string::npos);
        const std::size_t length = contentLength(in, from);
        EXPECT_GT(length, 0u);
        from = headerEnd + 4 + length;
        ASSERT_TRUE(client.readTotal(from));
        EXPECT_TRUE(client.received().substr(0, from).ends_with("</html>\n"));
    }
}

TEST_F(ConnectionTest, HeadAnswerCarriesNoBody) {
    for (const char* target : {"/", "/auth/login", "/nowhere"}) {
        SCOPED_TRACE(target);
        RawClient client(port_);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(std::string("HEAD ") + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + kLogin +
                                "Connection: close\r\n\r\n"));
        ASSERT_TRUE(client.readToClose());
        const std::string& in = client.received();
        const auto headerEnd = in.find("\r\n\r\n");
        ASSERT_NE(headerEnd, std::string::npos) << in;
        EXPECT_FALSE(in.starts_with("HTTP/1.1 200 ")) << in;
        EXPECT_TRUE(in.substr(headerEnd + 4).starts_with("HTTP/1.1 200 ")) << in;
    }
}

}  // namespace
}  // namespace crm::testing
