// Serving bytes without a socket, as the fuzz targets do: the same reading
// and answers as a connection, whatever the size of the reads.
#include "internal/web/serve_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace crm::web {
namespace {

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(ServeBytes, AnswersLikeAConnection) {
    Router root;
    root.post(
        "/echo", [](ResponseWriter& w, Request& r) { w.write(r.formValue("name")); },
        RunsOn::writes);
    const auto handler = root.handler();
    const std::string echo =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 6\r\n\r\nname=a";
    struct Case {
        std::string name, input;
        std::string want;  // in order, each once
        int answers;
    };
    const Case cases[] = {
        {"pipelined", echo + echo, "\r\n\r\na", 2},
        {"waits for continue",
         "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 6\r\n\r\nname=b",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", 2},
        {"stops at a failure", "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n" + echo,
         "HTTP/1.1 400 Bad Request", 1},
        {"field too large to store",
         "GET / HTTP/1.1\r\nHost: x\r\nX-A: " + std::string(70000, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 ", 1},
        {"cut short", echo.substr(0, echo.size() - 1), "", 0},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {1, 7, 65536}) {
            SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece));
            const auto out = serveBytes(handler, c.input, piece);
            EXPECT_EQ(countOf(out, "HTTP/1.1 "), c.answers) << out;
            EXPECT_NE(out.find(c.want), std::string::npos) << out;
        }
    }
}

}  // namespace
}  // namespace crm::web
