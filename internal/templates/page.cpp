#include "internal/templates/page.hpp"

#include <array>

#include "internal/i18n/messages.hpp"
#include "internal/templates/htmx.hpp"
#include "internal/templates/styles.hpp"

namespace crm::templates {
namespace {

struct NavItem {
    Section section;
    web::Markup href;
    std::string_view caption;  // a catalogue key
};

// The owner's day in the order it is worked through.
constexpr std::array<NavItem, 5> kNav{{
    {Section::Dashboard, "/", "nav.dashboard"},
    {Section::Agenda, "/agenda", "nav.agenda"},
    {Section::People, "/people", "nav.people"},
    {Section::Reports, "/reports", "nav.reports"},
    {Section::Settings, "/settings", "nav.settings"},
}};

}  // namespace

std::string page(i18n::Language language, std::string_view title, Section current,
                 const web::HtmlWriter& body) {
    const i18n::Messages& t = i18n::messages(language);
    web::HtmlWriter out(body.str().size() + 2048);
    // The sheet (styles/layout.css) reads from a 320 px phone up: one column,
    // wide tables scroll inside their own box instead of widening the page,
    // tap targets of finger size.
    out << "<!DOCTYPE html>\n<html lang=\"" << web::Text(i18n::tagOf(language))
        << "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>"
        << web::Text(title) << " - " << web::Text(t("app.title_suffix"))
        << "</title>\n"
           // Installable: the manifest opens the app on the agenda.
           "<link rel=\"manifest\" href=\"/manifest.webmanifest\">\n"
           "<meta name=\"theme-color\" content=\"#2f6fb0\">\n"
           "<link rel=\"icon\" href=\"/icons/icon.svg\" type=\"image/svg+xml\">\n"
           "<link rel=\"apple-touch-icon\" href=\"/icons/icon-192.png\">\n"
        << kLayoutStyle
        << kHtmxScript
        // A refused form (400) comes back whole and takes its place, as a
        // saved one does.
        << "\n<script>document.addEventListener(\"htmx:beforeSwap\",function(e){"
           "if(e.detail.xhr.status===400){e.detail.shouldSwap=true;e.detail.isError=false}})"
           "</script>\n</head>\n<body>\n<nav aria-label=\""
        << web::Text(t("nav.label")) << "\">\n";
    for (const NavItem& item : kNav) {
        out << "<a href=\"" << item.href << "\"";
        if (item.section == current) out << " aria-current=\"page\"";
        out << ">" << web::Text(t(item.caption)) << "</a>\n";
    }
    out << "</nav>\n<main>\n<h1>" << web::Text(title) << "</h1>\n"
        << body << "</main>\n</body>\n</html>\n";
    return out.take();
}

}  // namespace crm::templates
