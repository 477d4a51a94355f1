#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "internal/web/html.hpp"

// Catalogue texts in a page: the text escaped, its "{name}" placeholders
// replaced by pieces of markup the page has already written (a link, a
// strong number), so that a sentence keeps its words in one catalogue entry
// whatever markup sits inside it.
namespace crm::templates {

using MessagePieces = std::initializer_list<std::pair<std::string_view, const web::HtmlWriter*>>;

// Writes `text` escaped, each "{name}" of `pieces` as its piece; any other
// brace is text.
void writeMessage(web::HtmlWriter& out, std::string_view text, MessagePieces pieces);

}  // namespace crm::templates
