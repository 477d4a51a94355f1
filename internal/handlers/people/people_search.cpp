#include "internal/handlers/people/people_search.hpp"

#include <string>
#include <vector>

#include "internal/calendar/account_settings.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/person_pick.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// The matches a search shows.
constexpr std::int64_t kMatches = 10;
// The customers shown before anything is typed.
constexpr std::int64_t kNewest = 20;
// What of a longer query is read: no name is searched by more.
constexpr std::size_t kMaxQueryBytes = 100;

// The list of a search, or (nothing typed) of the newest under its heading.
void writeMatches(HtmlWriter& out, const i18n::Messages& t,
                  const std::vector<db::PersonMatch>& matches, bool searched) {
    if (!searched && !matches.empty()) out << "<h2>" << Text(t("people.newest")) << "</h2>\n";
    if (matches.empty()) {
        out << "<p class=\"muted\">" << Text(t(searched ? "people.none" : "people.type_more"))
            << "</p>\n";
        return;
    }
    out << "<ul class=\"people\">\n";
    for (const db::PersonMatch& m : matches) {
        out << "<li><a href=\"/people/" << Number(m.customerID) << "\"><strong>" << Text(m.name)
            << "</strong></a>";
        if (!m.phone.empty()) out << " <span class=\"phone\">" << Text(m.phone) << "</span>";
        out << " <span class=\"client\">" << Text(m.clientName) << "</span></li>\n";
    }
    out << "</ul>\n";
}

void writePicks(HtmlWriter& out, const i18n::Messages& t,
                const std::vector<db::PersonMatch>& matches, bool searched) {
    if (matches.empty()) {
        out << "<p class=\"muted\">" << Text(t(searched ? "people.none" : "people.type_more"))
            << "</p>\n";
        return;
    }
    for (const db::PersonMatch& m : matches) writePersonPick(out, m, matches.size() == 1);
}

// The account's newest customers, as matches.
db::Result<std::vector<db::PersonMatch>> newest(App& app, std::int64_t accountID) {
    auto customers = app.store->records<db::Customer>().list({.accountID = accountID},
                                                             {.limit = kNewest, .offset = 0});
    if (!customers) return std::move(customers).error();
    auto clients = app.store->agenda().clients(accountID, 1000);
    if (!clients) return std::move(clients).error();
    std::vector<db::PersonMatch> out;
    for (db::Customer& c : *customers) {
        std::string business;
        for (const db::ClientChoice& cl : *clients) {
            if (cl.clientID == c.ClientID) business = cl.name;
        }
        out.push_back(
            {c.CustomerID, c.ClientID, std::move(c.Name), std::move(c.Phone), std::move(business)});
    }
    return out;
}

}  // namespace

void ListPeople(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    std::string_view query = r.queryValue("q");
    if (query.size() > kMaxQueryBytes) query = query.substr(0, kMaxQueryBytes);
    const bool pick = r.queryValue("pick") == "1";
    const bool searched = query.find_first_not_of(" \t") != std::string_view::npos;

    db::Result<std::vector<db::PersonMatch>> matches = std::vector<db::PersonMatch>{};
    if (searched) {
        matches = app.store->people().search(*auth, query, kMatches);
    } else if (!pick) {
        matches = newest(app, *auth);
    }
    if (!matches) return respondStorageError(w, 500, matches.error());

    HtmlWriter out(8 * 1024);
    if (pick) {
        writePicks(out, t, *matches, searched);
        return sendPage(w, out);
    }
    if (r.header("HX-Request") == "true") {
        writeMatches(out, t, *matches, searched);
        return sendPage(w, out);
    }
    out << templates::kSettingsStyle << templates::kPeopleStyle
        << "<form method=\"get\" action=\"/people\" class=\"settings people-search\" "
           "role=\"search\">\n";
    // As she types, htmx puts the list in place below.
    templates::writeInputField(
        out, {.name = "q",
              .label = t("people.search"),
              .value = query,
              .lead = " type=\"search\"",
              .attributes = " autocomplete=\"off\" maxlength=\"100\" hx-get=\"/people\" "
                            "hx-trigger=\"input changed delay:250ms, search\" "
                            "hx-target=\"#people-results\" aria-controls=\"people-results\""});
    out << "<button type=\"submit\">" << Text(t("people.search_button")) << "</button>\n</form>\n";
    out << "<div id=\"people-results\" aria-live=\"polite\">\n";
    writeMatches(out, t, *matches, searched);
    out << "</div>\n<p><a href=\"/customers\">" << Text(t("people.all_records")) << "</a></p>\n";
    sendDocument(
        w, 200,
        templates::page(settings->language, t("people.title"), templates::Section::People, out));
}

}  // namespace crm::handlers
