#include "internal/templates/message.hpp"

namespace crm::templates {

void writeMessage(web::HtmlWriter& out, std::string_view text, MessagePieces pieces) {
    std::size_t done = 0;
    std::size_t at = text.find('{');
    while (at != std::string_view::npos) {
        const auto close = text.find('}', at);
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(at + 1, close - at - 1);
        const web::HtmlWriter* piece = nullptr;
        for (const auto& [placeholder, markup] : pieces) {
            if (placeholder == name) piece = markup;
        }
        if (piece == nullptr) {
            at = text.find('{', at + 1);
            continue;
        }
        out << web::Text(text.substr(done, at - done)) << *piece;
        done = close + 1;
        at = text.find('{', done);
    }
    out << web::Text(text.substr(done));
}

}  // namespace crm::templates
