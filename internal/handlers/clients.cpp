#include "internal/handlers/clients.hpp"

#include "internal/db/crud.hpp"
#include "internal/handlers/record_page.hpp"
#include "internal/handlers/session.hpp"
#include "internal/handlers/setup.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

constexpr PageKind kClients{
    .title = "Clients",
    .titleElement = "<title>Clients</title>\n",
    .style =
        "<style>\n"
        ".edit-form { display:none; margin-top:0.5rem; padding:0.5rem; border:1px solid #ccc; }\n"
        ".edit-row { display:none; }\n"
        "</style>\n",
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
    page << "<tr><td>" << Text(c.Name) << "</td><td>" << Text(c.Phone) << "</td><td>"
         << Text(c.Email) << "</td>";
    writeActions(page, kClients, c.ClientID);

    openEditRow(page, kClients, c.ClientID);
    page << "<input type=\"text\" name=\"name\" value=\"" << Text(c.Name) << "\">\n"
         << "<input type=\"tel\" name=\"phone\" value=\"" << Text(c.Phone) << "\">\n"
         << "<input type=\"email\" name=\"email\" value=\"" << Text(c.Email) << "\">\n"
         << "<input type=\"text\" name=\"address\" value=\"" << Text(c.Address) << "\">\n"
         << "<textarea name=\"notes\">" << Text(c.Notes) << "</textarea>\n";
    closeEditRow(page);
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

}  // namespace

void ListClients(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth.ok) return;
    const auto paging = readPaging(r);

    const auto clients = db::ListClients(*DB, auth.accountID, paging.limit, paging.offset);
    if (clients.err) return web::error(w, 500, clients.err->text);

    HtmlWriter addControls;
    addControls << kAddControls;
    HtmlWriter page;
    writeHead(page, kClients, addControls);
    for (const auto& c : clients.rows) writeRows(page, c);
    page << kClosing;
    sendPage(w, page);
}

void CreateClient(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth.ok) return;

    auto c = clientFromForm(r);
    c.AccountID = auth.accountID;
    c.CreatedAt = unixNow();
    if (const auto err = db::Create(c, *DB)) return web::error(w, 400, err->text);

    w.header().set(web::http::field::content_type, web::kHtmlType);
    refresh(w);
}

void ViewClient(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth.ok) return;

    const auto found = db::GetClientByID(*DB, auth.accountID, pathID(r));
    if (found.err || !found.client) return web::error(w, 404, "Client not found");
    const auto& c = *found.client;

    HtmlWriter page;
    page << "<!DOCTYPE html>\n<html>\n<head></head>\n<body>\n<h1>" << Text(c.Name) << "</h1>\n"
         << "<p>Client ID: " << Number(c.ClientID) << "</p>\n"
         << "<p>Phone: " << Text(c.Phone) << "</p>\n"
         << "<p>Email: " << Text(c.Email) << "</p>\n"
         << "<p>Address: " << Text(c.Address) << "</p>\n"
         << "<p>Notes: " << Text(c.Notes) << "</p>\n"
         << "<a href=\"/clients\">Back</a>\n</body>\n</html>\n";
    sendPage(w, page);
}

void UpdateClient(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth.ok) return;

    auto c = clientFromForm(r);
    c.ClientID = pathID(r);
    c.AccountID = auth.accountID;
    if (const auto err = db::Update(c, *DB)) return web::error(w, 400, err->text);

    refresh(w);
}

void DeleteClient(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth.ok) return;

    db::Client c;
    c.ClientID = pathID(r);
    c.AccountID = auth.accountID;
    if (const auto err = db::Delete(c, *DB)) return web::error(w, 400, err->text);

    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.write("OK");
}

}  // namespace crm::handlers
