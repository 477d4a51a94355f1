#include "internal/templates/public_page.hpp"

#include "internal/templates/htmx.hpp"
#include "internal/templates/styles.hpp"

namespace crm::templates {

std::string publicPage(i18n::Language language, std::string_view title,
                       const web::HtmlWriter& body) {
    web::HtmlWriter out(body.str().size() + 4096);
    // The sheet (styles/public.css) is made for a phone held in one hand:
    // one column, controls as wide as the screen, times as large buttons.
    // No referrer leaves the page: its private links are credentials.
    out << "<!DOCTYPE html>\n<html lang=\"" << web::Text(i18n::tagOf(language))
        << "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n"
           "<meta name=\"robots\" content=\"noindex\">\n"
           "<title>"
        << web::Text(title) << "</title>\n"
        << kPublicStyle << kHtmxScript << "\n</head>\n<body>\n<main>\n<h1>" << web::Text(title)
        << "</h1>\n"
        << body << "</main>\n</body>\n</html>\n";
    return out.take();
}

}  // namespace crm::templates
