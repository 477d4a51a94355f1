#include "internal/handlers/services.hpp"

#include "internal/handlers/record_actions.hpp"
#include "internal/handlers/record_page.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Money;
using web::Text;

constexpr PageKind kServices{
    .title = "Services",
    .addCaption = "Add Service",
    .prefix = "/services",
    .formId = "serviceForm",
    .listId = "serviceList",
    .submitCaption = "Add",
    .headings = "<th>Name</th><th>Price</th><th>Duration</th><th>Actions</th>",
    .editRowPrefix = "editServ",
    .editShows = "table-row",
    .editRowHidden = " style=\"display:none\"",
    .columns = "4",
};

// Without a step the browser accepts only the shown price plus whole units:
// it would refuse 20 after 12.50, and 12.75 after 20.00.
constexpr web::Markup kCents = " step=\"0.01\"";

constexpr web::Markup kAddFields =
    "<input type=\"text\" name=\"name\" placeholder=\"Service Name\" required>\n"
    "<input type=\"number\" name=\"price\" placeholder=\"Price\" step=\"0.01\">\n"
    "<textarea name=\"description\" placeholder=\"Description\"></textarea>\n"
    "<input type=\"text\" name=\"duration\" placeholder=\"Duration\">\n";

// The description shows in the edit row and the detail page only.
void writeRows(HtmlWriter& page, const db::Service& s, const Choices& clients) {
    writeCells(page, Text(s.Name), Money(s.Price), Text(s.Duration));
    writeActions(page, kServices, s.ServiceID);

    openEditRow(page, kServices, s.ServiceID);
    writeInput(page, "text", "name", Text(s.Name));
    writeInput(page, "number", "price", Money(s.Price), kCents);
    writeTextarea(page, "description", Text(s.Description));
    writeInput(page, "text", "duration", Text(s.Duration));
    writeEditSelect(page, "client_id", s.ClientID, clients);
    closeEditRow(page);
}

void writeView(HtmlWriter& page, const db::Service& s) {
    openView(page, Text(s.Name));
    writeParagraph(page, "Price: ", Money(s.Price));
    writeParagraph(page, "Description: ", Text(s.Description));
    writeParagraph(page, "Duration: ", Text(s.Duration));
    closeView(page, kServices);
}

// The create and update forms: a missing or malformed price is 0, a missing
// text empty.
db::Service serviceFromForm(web::Request& r) {
    db::Service s;
    s.ClientID = formInt(r, "client_id");
    s.Name = r.formValue("name");
    s.Price = formAmount(r, "price");
    s.Description = r.formValue("description");
    s.Duration = r.formValue("duration");
    return s;
}

}  // namespace

void ListServices(App& app, web::ResponseWriter& w, web::Request& r) {
    listWithClients(app, w, r, kServices, kAddFields, writeRows);
}

void CreateService(App& app, web::ResponseWriter& w, web::Request& r) {
    createRecord(app, w, r, serviceFromForm, clientInAccount<db::Service>);
}

void ViewService(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Service not found", writeView);
}

void UpdateService(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord(app, w, r, serviceFromForm, clientInAccount<db::Service>);
}

void DeleteService(App& app, web::ResponseWriter& w, web::Request& r) {
    deleteRecord<db::Service>(app, w, r);
}

}  // namespace crm::handlers
