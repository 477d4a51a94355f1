#pragma once

#include <boost/beast/http.hpp>
#include <cstddef>
#include <string_view>

namespace crm::web {

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;

// What a handler writes to. Headers go into the response being built; the
// status counts from the first writeHeader or write and later ones are
// ignored. The whole response is sent once the handler returns.
class ResponseWriter {
public:
    explicit ResponseWriter(Response& res) : res_(res) {}

    http::fields& header() { return res_.base(); }

    void writeHeader(int status);
    void write(std::string_view bytes);

    // 0 until a status or a body has been written.
    int status() const { return status_; }
    std::size_t bytesWritten() const { return bytes_; }

private:
    Response& res_;
    int status_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace crm::web
