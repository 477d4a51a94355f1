#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace crm::testing {

// One response as it came over the wire.
struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // in order sent
    std::string body;

    // The first value of a header (any letter case), empty when absent.
    std::string header(std::string_view name) const;
    // Every value of a header, in order.
    std::vector<std::string> headerValues(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// Sends `raw` as it stands to 127.0.0.1:port and reads one response. A
// response to HEAD is read without a body.
HttpResponse exchange(unsigned short port, std::string_view raw, bool head = false);

// Sends `raw` and returns every byte the server sends until it closes.
std::string exchangeRaw(unsigned short port, std::string_view raw);

struct RequestSpec {
    std::string method = "GET";
    std::string target = "/";
    std::string body;
    std::string cookie;  // the session id, sent as "session=<id>" when set
    std::string contentType = "application/x-www-form-urlencoded";
    std::vector<std::pair<std::string, std::string>> headers;
};

// A well-formed HTTP/1.1 request built from `spec`, with Connection: close.
HttpResponse request(unsigned short port, const RequestSpec& spec);

HttpResponse get(unsigned short port, std::string target, std::string cookie = "");
HttpResponse post(unsigned short port, std::string target, std::string body,
                  std::string cookie = "");

// The session id a response sets, empty when it sets none.
std::string sessionCookie(const HttpResponse& res);

// Signs up an account with password "pw" and returns its session id;
// a sign-up that is not answered with the redirect fails the test.
std::string signUpSession(unsigned short port, const std::string& email,
                          const std::string& name = "Owner");

// application/x-www-form-urlencoded encoding of one value.
std::string formEncode(std::string_view value);

}  // namespace crm::testing
