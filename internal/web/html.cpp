#include "internal/web/html.hpp"

#include <charconv>
#include <iterator>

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

// Digits, a sign and a point need no escaping.
HtmlWriter& HtmlWriter::operator<<(Number n) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), n.value).ptr;
    out_.append(digits, end);
    return *this;
}

HtmlWriter& HtmlWriter::operator<<(Money m) {
    // Rounded correctly to two decimals, as printf's "%.2f"; the largest
    // double takes 309 digits before the point.
    char digits[400];
    const auto end =
        std::to_chars(std::begin(digits), std::end(digits), m.value, std::chars_format::fixed, 2)
            .ptr;
    out_.append(digits, end);
    return *this;
}

}  // namespace crm::web
