#pragma once

#include <string>
#include <string_view>

#include "internal/i18n/language.hpp"
#include "internal/web/html.hpp"

// The one layout of the pages beyond the record lists: document head with
// charset, viewport and a small stylesheet that reads on a phone, htmx, and a
// navigation bar back to the dashboard and between these pages. Each page
// writes only its body.
namespace crm::templates {

// The page a layout is drawn for, marked in the navigation bar.
enum class Section { None, Dashboard, Agenda, People, Reports, Settings };

// The whole document in `language`: `title` in the <title> and the <h1>,
// `body` (already written through an escaping writer) below them.
std::string page(i18n::Language language, std::string_view title, Section current,
                 const web::HtmlWriter& body);

}  // namespace crm::templates
