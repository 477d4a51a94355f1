#pragma once

#include <string_view>

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::web {

// Every HTML answer names its encoding: without it a browser reads the UTF-8
// bytes as windows-1252 and sends garbled text back on the next save.
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

// A failure: plain text, the message and a line feed. Headers set before,
// such as a Set-Cookie, stay.
void error(ResponseWriter& w, int status, std::string_view message);

// 302 to a path of this server; a GET also gets a small link as its body.
void redirect(ResponseWriter& w, const Request& r, std::string_view target);

}  // namespace crm::web
