#include "internal/handlers/regulars/regulars_form.hpp"

#include "internal/handlers/common/record_page.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

using web::Text;

void writeField(web::HtmlWriter& out, const FormField& f) {
    web::HtmlWriter id;
    id << f.name;
    if (f.idSuffix > 0) id << "-" << web::Number(f.idSuffix);
    out << "<label for=\"" << id << "\">" << Text(f.label) << "</label>\n<input id=\"" << id
        << "\" name=\"" << f.name << "\" type=\"" << f.type << "\" value=\"" << Text(f.value)
        << "\"" << f.extra;
    if (!f.error.empty()) out << " aria-invalid=\"true\" aria-describedby=\"" << id << "-error\"";
    out << ">\n";
    if (!f.error.empty()) {
        out << "<p class=\"error\" id=\"" << id << "-error\">" << Text(f.error) << "</p>\n";
    }
    if (!f.hint.empty()) out << "<p class=\"muted\">" << Text(f.hint) << "</p>\n";
}

void writeFormError(web::HtmlWriter& out, std::string_view message) {
    out << "<p class=\"error\" role=\"alert\">" << Text(message) << "</p>\n";
}

void respondMissing(web::ResponseWriter& w, const db::Error& err, std::string_view notFound) {
    if (err.text == db::kNoRowsText) return web::error(w, 404, notFound);
    respondStorageError(w, 500, err);
}

}  // namespace crm::handlers
