#include "internal/web/html.hpp"

#include <fmt/format.h>

namespace crm::web {

void escapeInto(std::string& out, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        std::string_view entity;
        switch (value[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&#34;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            default:
                continue;
        }
        out.append(value.substr(start, i - start));
        out.append(entity);
        start = i + 1;
    }
    out.append(value.substr(start));
}

std::string escape(std::string_view value) {
    std::string out;
    escapeInto(out, value);
    return out;
}

HtmlWriter& HtmlWriter::operator<<(Number n) {
    // Digits and a minus sign need no escaping.
    fmt::format_to(std::back_inserter(out_), "{}", n.value);
    return *this;
}

HtmlWriter& HtmlWriter::operator<<(Money m) {
    fmt::format_to(std::back_inserter(out_), "{:.2f}", m.value);
    return *this;
}

}  // namespace crm::web
