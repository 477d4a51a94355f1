#pragma once

#include <string>
#include <string_view>

#include "internal/i18n/language.hpp"
#include "internal/web/html.hpp"

// The layout of the pages strangers open without an account (a business's
// booking page and the private link of a booking): the same head as the
// owner's pages, phone first, but no navigation into the owner's pages.
namespace crm::templates {

// The whole document in `language`: `title` in the <title> and the <h1>,
// `body` (already written through an escaping writer) below them.
std::string publicPage(i18n::Language language, std::string_view title,
                       const web::HtmlWriter& body);

}  // namespace crm::templates
