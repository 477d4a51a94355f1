#include "internal/handlers/customers.hpp"

#include "internal/handlers/record_actions.hpp"
#include "internal/handlers/record_page.hpp"
#include "internal/handlers/record_routes.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

constexpr PageKind kCustomers{
    .title = "Customers",
    .style =
        "<style>.edit-form{display:none;margin-top:0.5rem;padding:0.5rem;border:1px solid "
        "#ccc}</style>\n",
    .addCaption = "Add Customer",
    .prefix = "/customers",
    .formId = "customerForm",
    .listId = "customerList",
    .submitCaption = "Add",
    .headings = "<th>Name</th><th>Phone</th><th>Birth Date</th><th>Instagram</th><th>Actions</th>",
    .editRowPrefix = "editCust",
    .editShows = "block",
    .editRowHidden = " style=\"display:none\"",
    .columns = "5",
};

constexpr web::Markup kAddFields =
    "<input type=\"text\" name=\"name\" placeholder=\"Name\" required>\n"
    "<input type=\"tel\" name=\"phone\" placeholder=\"Phone\">\n"
    "<input type=\"date\" name=\"birth_date\" placeholder=\"Birth Date\">\n"
    "<input type=\"text\" name=\"instagram\" placeholder=\"Instagram\">\n";

void writeRows(HtmlWriter& page, const db::Customer& c, const Choices& clients) {
    writeCells(page, Text(c.Name), Text(c.Phone), Text(c.BirthDate), Text(c.Instagram));
    writeActions(page, kCustomers, c.CustomerID);

    openEditRow(page, kCustomers, c.CustomerID);
    writeInput(page, "text", "name", Text(c.Name));
    writeInput(page, "tel", "phone", Text(c.Phone));
    writeInput(page, "date", "birth_date", Text(c.BirthDate));
    writeInput(page, "text", "instagram", Text(c.Instagram));
    writeEditSelect(page, "client_id", c.ClientID, clients);
    closeEditRow(page);
}

// Neither the customer's id nor its client is shown.
void writeView(HtmlWriter& page, const db::Customer& c) {
    openView(page, Text(c.Name));
    writeParagraph(page, "Phone: ", Text(c.Phone));
    writeParagraph(page, "Birth Date: ", Text(c.BirthDate));
    writeParagraph(page, "Instagram: ", Text(c.Instagram));
    closeView(page, kCustomers);
}

void listPage(App& app, web::ResponseWriter& w, web::Request& r) {
    listWithClients(app, w, r, kCustomers, kAddFields, writeRows);
}

}  // namespace

const KindPages<db::Customer> kCustomerPages{
    .list = listPage,
    .check = clientInAccount<db::Customer>,
    .notFound = "Customer not found",
    .view = writeView,
};

}  // namespace crm::handlers
