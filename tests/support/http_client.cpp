/*
 * Sends HTTP/1.1 requests to a server on the loopback address and returns its answers, blocking
 * until each is complete. The get and post helpers fill in a RequestSpec, request turns it into
 * raw text, and exchange sends that and parses the reply, while exchangeRaw skips the parsing for
 * tests that need the bytes as they came. Each exchange opens its own connection, so the session
 * cookie passed by the caller is all that links one request to the next.
 */
#include "tests/support/http_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>

namespace crm::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

tcp::socket connect(asio::io_context& ioc, unsigned short port) {
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    return socket;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
    // Header names match in any letter case, and the first of several equal names wins; an absent
    // header gives the same empty string as an empty one.
    for (const auto& [k, v] : headers) {
        if (beast::iequals(k, name)) return v;
    }
    return {};
}

std::vector<std::string> HttpResponse::headerValues(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) {
        if (beast::iequals(k, name)) out.push_back(v);
    }
    return out;
}

bool HttpResponse::hasHeader(std::string_view name) const { return !headerValues(name).empty(); }

HttpResponse exchange(unsigned short port, std::string_view raw, bool head) {
    asio::io_context ioc;
    auto socket = connect(ioc, port);
    asio::write(socket, asio::buffer(raw.data(), raw.size()));

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Beast limits the body size by default, which would make a very large page fail to parse.
    parser.body_limit(boost::none);
    // A reply to HEAD may announce a Content-Length but carries no body, so without this the read
    // would wait for bytes that never come.
    parser.skip(head);
    // No error code is passed, so a refused connection, a cut-off reply or malformed HTTP throws
    // instead of returning a partial response.
    http::read(socket, buffer, parser);
    const auto& msg = parser.get();

    HttpResponse res;
    res.status = static_cast<int>(msg.result_int());
    for (const auto& field : msg) {
        res.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    res.body = msg.body();
    return res;
}

std::string exchangeRaw(unsigned short port, std::string_view raw) {
    asio::io_context ioc;
    auto socket = connect(ioc, port);
    beast::error_code ec;
    // A write error is not final: the server may have answered and closed before taking the whole
    // request, and that answer is still read below.
    asio::write(socket, asio::buffer(raw.data(), raw.size()), ec);
    std::string out;
    char chunk[4096];
    for (;;) {
        // The loop ends only on an error, end of stream included, so the server must close the
        // connection. A failed read gives n = 0 and appends nothing.
        const auto n = socket.read_some(asio::buffer(chunk), ec);
        out.append(chunk, n);
        if (ec) break;
    }
    return out;
}

HttpResponse request(unsigned short port, const RequestSpec& spec) {
    std::string raw = spec.method + " " + spec.target +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n";
    if (!spec.cookie.empty()) raw += "Cookie: session=" + spec.cookie + "\r\n";
    for (const auto& [k, v] : spec.headers) raw += k + ": " + v + "\r\n";
    // POST and PUT state their length even when the body is empty, as "Content-Length: 0".
    if (!spec.body.empty() || spec.method == "POST" || spec.method == "PUT") {
        raw += "Content-Type: " + spec.contentType + "\r\n";
        raw += "Content-Length: " + std::to_string(spec.body.size()) + "\r\n";
    }
    raw += "\r\n" + spec.body;
    return exchange(port, raw, spec.method == "HEAD");
}

HttpResponse get(unsigned short port, std::string target, std::string cookie) {
    return request(port, {.target = std::move(target), .cookie = std::move(cookie)});
}

HttpResponse post(unsigned short port, std::string target, std::string body, std::string cookie) {
    return request(port, {.method = "POST",
                          .target = std::move(target),
                          .body = std::move(body),
                          .cookie = std::move(cookie)});
}

std::string sessionCookie(const HttpResponse& res) {
    for (const auto& value : res.headerValues("Set-Cookie")) {
        if (!value.starts_with("session=")) continue;
        const auto end = value.find(';');
        // The 8 skips "session=". For "session=abc; Path=/" the semicolon is at 11, so 3
        // characters are taken: "abc". Without attributes the rest of the value is taken.
        return value.substr(8, end == std::string::npos ? std::string::npos : end - 8);
    }
    return {};
}

std::string formEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned, since a negative char would break isalnum and the table index.
    // '@' is 0x40, so its halves 4 and 0 give "%40"; a multi-byte character is escaped byte by
    // byte.
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string signUpSession(unsigned short port, const std::string& email, const std::string& name) {
    const auto res =
        post(port, "/auth/signup",
             "email=" + formEncode(email) + "&name=" + formEncode(name) + "&password=pw");
    // A failed expectation does not stop the function, so callers may get an empty session and
    // should check for it.
    EXPECT_EQ(res.status, 302) << res.body;
    return sessionCookie(res);
}

}  // namespace crm::testing
