#include "internal/handlers/clients.hpp"

#include "internal/handlers/record_actions.hpp"
#include "internal/handlers/record_page.hpp"
#include "internal/handlers/session.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

constexpr PageKind kClients{
    .title = "Clients",
    .titleElement = "<title>Clients</title>\n",
    .style = kEditFormAndRowStyle,
    .addCaption = "Add Client",
    .prefix = "/clients",
    .formId = "clientForm",
    .listId = "clientList",
    .addFormSwap = " hx-swap=\"innerHTML\"",
    .submitCaption = "Add Client",
    .headings = "<th>Name</th><th>Phone</th><th>Email</th><th>Actions</th>",
    .editRowPrefix = "editForm",
    .editShows = "block",
    .editRowHidden = " class=\"edit-row\"",
    .columns = "4",
};

constexpr web::Markup kAddControls =
    "<input type=\"text\" name=\"name\" placeholder=\"Name\" required>\n"
    "<input type=\"tel\" name=\"phone\" placeholder=\"Phone\">\n"
    "<input type=\"email\" name=\"email\" placeholder=\"Email\">\n"
    "<input type=\"text\" name=\"address\" placeholder=\"Address\">\n"
    "<textarea name=\"notes\" placeholder=\"Notes\"></textarea>\n";

void writeRows(HtmlWriter& page, const db::Client& c) {
    writeCells(page, Text(c.Name), Text(c.Phone), Text(c.Email));
    // A client's delete takes everything it owns with it: say so first.
    HtmlWriter confirm(256);
    confirm << "Delete " << Text(c.Name)
            << " and everything it owns: its customers, services, appointments, payments, "
               "questions and answers? This cannot be undone.";
    writeActions(page, kClients, c.ClientID, confirm);

    openEditRow(page, kClients, c.ClientID);
    writeInput(page, "text", "name", Text(c.Name));
    writeInput(page, "tel", "phone", Text(c.Phone));
    writeInput(page, "email", "email", Text(c.Email));
    writeInput(page, "text", "address", Text(c.Address));
    writeTextarea(page, "notes", Text(c.Notes));
    closeEditRow(page);
}

void writeView(HtmlWriter& page, const db::Client& c) {
    page << "<!DOCTYPE html><html><head></head><body><h1>" << Text(c.Name) << "</h1>";
    writeParagraph(page, "Client ID: ", Number(c.ClientID));
    writeParagraph(page, "Phone: ", Text(c.Phone));
    writeParagraph(page, "Email: ", Text(c.Email));
    writeParagraph(page, "Address: ", Text(c.Address));
    writeParagraph(page, "Notes: ", Text(c.Notes));
    closeView(page, kClients);
}

// The five texts of the create and update forms.
db::Client clientFromForm(web::Request& r) {
    db::Client c;
    c.Name = r.formValue("name");
    c.Phone = r.formValue("phone");
    c.Email = r.formValue("email");
    c.Address = r.formValue("address");
    c.Notes = r.formValue("notes");
    return c;
}

// A client names no other record.
bool noForeignIds(App&, web::ResponseWriter&, std::int64_t, const db::Client&) { return true; }

}  // namespace

void ListClients(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto paging = readPaging(r);

    const auto clients = app.store->records<db::Client>().list({.accountID = *auth}, paging);
    if (!clients) return answerStorageError(w, 500, clients.error());

    HtmlWriter addControls;
    addControls << kAddControls;
    sendList(w, kClients, addControls, *clients, writeRows);
}

// The client is the account's own, so it is created here rather than
// through createRecord, which fills in no account.
void CreateClient(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;

    auto c = clientFromForm(r);
    c.AccountID = *auth;
    c.CreatedAt = unixNow();
    if (const auto err = app.store->records<db::Client>().create(c)) {
        return answerStorageError(w, 400, *err);
    }

    w.header().set(web::http::field::content_type, web::kHtmlType);
    refresh(w);
}

void ViewClient(App& app, web::ResponseWriter& w, web::Request& r) {
    viewRecord(app, w, r, "Client not found", writeView);
}

void UpdateClient(App& app, web::ResponseWriter& w, web::Request& r) {
    updateRecord(app, w, r, clientFromForm, noForeignIds);
}

// A client's rows would be out of every page's reach once it is gone, so
// they go with it, in the same unit.
void DeleteClient(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    if (const auto err = app.store->erasure().deleteClient(*auth, pathID(r))) {
        return answerStorageError(w, 400, *err);
    }
    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.write("OK");
}

}  // namespace crm::handlers
