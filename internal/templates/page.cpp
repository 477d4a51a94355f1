#include "internal/templates/page.hpp"

#include <array>

#include "internal/templates/htmx.hpp"

namespace crm::templates {
namespace {

// Readable from a 320 px phone up: one column, wide tables scroll inside
// their own box instead of widening the page, tap targets of finger size.
constexpr web::Markup kStyle =
    "<style>\n"
    "body{font-family:system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;margin:0 auto;"
    "max-width:64rem;padding:0.75rem;line-height:1.4;color:#1d1d1f}\n"
    "nav{display:flex;flex-wrap:wrap;gap:0.25rem 1rem;padding:0.5rem 0;"
    "border-bottom:1px solid #ddd;margin-bottom:0.75rem}\n"
    "nav a{text-decoration:none;padding:0.25rem 0}\n"
    "nav a[aria-current]{font-weight:bold;text-decoration:underline}\n"
    "h1{font-size:1.5rem;margin:0.5rem 0}\n"
    "h2{font-size:1.2rem;margin:1.25rem 0 0.5rem}\n"
    ".scroll{overflow-x:auto}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th,td{text-align:left;padding:0.35rem 0.5rem;border-bottom:1px solid #eee;"
    "vertical-align:top}\n"
    "td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}\n"
    "button,input,select,textarea{font:inherit;min-height:2.25rem}\n"
    "form.inline{display:inline}\n"
    ".muted{color:#666}\n"
    ".notice{background:#fff7e0;border:1px solid #f0d68a;padding:0.5rem;margin:0.5rem 0}\n"
    ".error{color:#a40000}\n"
    "</style>\n";

struct NavItem {
    Section section;
    web::Markup href;
    web::Markup caption;
};

constexpr std::array<NavItem, 3> kNav{{
    {Section::Agenda, "/agenda", "Agenda"},
    {Section::Reports, "/reports", "Reports"},
    {Section::Settings, "/settings", "Settings"},
}};

}  // namespace

std::string page(std::string_view title, Section current, const web::HtmlWriter& body) {
    web::HtmlWriter out(body.str().size() + 2048);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>"
        << web::Text(title) << " - CRM</title>\n"
        << kStyle << kHtmxScript << "\n</head>\n<body>\n<nav>\n<a href=\"/\">Dashboard</a>\n";
    for (const NavItem& item : kNav) {
        out << "<a href=\"" << item.href << "\"";
        if (item.section == current) out << " aria-current=\"page\"";
        out << ">" << item.caption << "</a>\n";
    }
    out << "</nav>\n<main>\n<h1>" << web::Text(title) << "</h1>\n"
        << body << "</main>\n</body>\n</html>\n";
    return out.take();
}

}  // namespace crm::templates
