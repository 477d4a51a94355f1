#include "internal/handlers/common/person_pick.hpp"

namespace crm::handlers {

void writePersonPick(web::HtmlWriter& out, const db::PersonMatch& m, bool checked) {
    out << "<label class=\"pick\"><input type=\"radio\" name=\"customer_id\" value=\""
        << web::Number(m.customerID) << "\""
        << (checked ? web::Markup(" checked") : web::Markup("")) << "> <strong>"
        << web::Text(m.name) << "</strong>";
    if (!m.phone.empty()) out << " <span class=\"phone\">" << web::Text(m.phone) << "</span>";
    out << " <span class=\"client\">" << web::Text(m.clientName) << "</span></label>\n";
}

}  // namespace crm::handlers
