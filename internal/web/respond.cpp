#include "internal/web/respond.hpp"

#include "internal/web/html.hpp"

namespace crm::web {

void error(ResponseWriter& w, int status, std::string_view message) {
    auto& h = w.header();
    h.erase(http::field::content_length);
    h.set(http::field::content_type, "text/plain; charset=utf-8");
    h.set("X-Content-Type-Options", "nosniff");
    w.writeHeader(status);
    w.write(message);
    w.write("\n");
}

void redirect(ResponseWriter& w, const Request& r, std::string_view target) {
    auto& h = w.header();
    const bool hadContentType = h.find(http::field::content_type) != h.end();
    h.set(http::field::location, target);
    const auto verb = r.message().method();
    const bool getOrHead = verb == http::verb::get || verb == http::verb::head;
    if (getOrHead && !hadContentType) h.set(http::field::content_type, kHtmlType);
    w.writeHeader(302);
    if (verb == http::verb::get && !hadContentType) {
        HtmlWriter body;
        body << "<a href=\"" << Text(target) << "\">Found</a>.\n\n";
        w.write(body.str());
    }
}

}  // namespace crm::web
