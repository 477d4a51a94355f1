#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/web/html.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

// What every record page shares: reading ids, paging and form numbers, the
// list page skeleton, the row pair with its actions and the responses of
// create, update and delete. Each kind of record states only its own fields,
// statements and markup and fills in a PageKind.
namespace crm::handlers {

// The htmx release the list pages load, checked by the browser against its
// published SHA-384 before it runs.
inline constexpr web::Markup kHtmxScript =
    "<script src=\"https://unpkg.com/htmx.org@1.9.10\" "
    "integrity=\"sha384-D1Kt99CQMDuVetoL1lrYwg5t+9QdHe7NLX/SoJYkXDFfX37iInKRy5xLSi8nO7UC\" "
    "crossorigin=\"anonymous\"></script>";

// The fixed pieces in which the list pages of the kinds differ.
struct PageKind {
    web::Markup title;          // h1, e.g. "Clients"
    web::Markup titleElement;   // the whole <title> element, or ""
    web::Markup style;          // the whole <style> element, or ""
    web::Markup addCaption;     // caption of the button that opens the add form
    web::Markup prefix;         // the collection's path, e.g. "/clients"
    web::Markup formId;         // id of the add form's wrapper
    web::Markup listId;         // id of the table body
    web::Markup addFormSwap;    // " hx-swap=\"innerHTML\"" or ""
    web::Markup submitCaption;  // caption of the add form's submit button
    web::Markup headings;       // the <th> cells, "Actions" last
    web::Markup editRowPrefix;  // edit row id = prefix + record id
    web::Markup editShows;      // display value the Edit button sets
    web::Markup editRowHidden;  // attributes that hide an edit row
    web::Markup columns;        // colspan of the edit row's cell
};

// A signed decimal integer as Go's strconv.ParseInt reads it, with the error
// ignored: malformed or empty text gives 0, a number out of range the
// nearest bound.
std::int64_t parseInt64(std::string_view text);

// A floating-point amount; malformed or empty text gives 0.
double parseAmount(std::string_view text);

// The record id of the path's {id} segment.
std::int64_t pathID(const web::Request& r);

struct Paging {
    std::int64_t limit = 20;
    std::int64_t offset = 0;
};

// "limit" and "offset" of the query string; a limit of 0 becomes 20.
Paging readPaging(const web::Request& r);

// A filter of the query string ("client_id" and the like); 0 or less means
// no filter.
std::int64_t queryFilter(const web::Request& r, std::string_view name);

// Form fields.
std::int64_t formInt(web::Request& r, std::string_view name);
double formAmount(web::Request& r, std::string_view name);

// One <option> per record: its id as the value, its name as the label.
template <class Record, class Id, class Name>
void writeOptions(web::HtmlWriter& page, const std::vector<Record>& records, Id id, Name name) {
    for (const auto& record : records) {
        page << "<option value=\"" << web::Number(record.*id) << "\">" << web::Text(record.*name)
             << "</option>";
    }
}

// The head piece up to the open table body. `addControls` holds the add
// form's fields and selects, already written.
void writeHead(web::HtmlWriter& page, const PageKind& kind, const web::HtmlWriter& addControls);

// The last cell of a record row (View, Edit, Delete) and the row's end.
void writeActions(web::HtmlWriter& page, const PageKind& kind, std::int64_t id);

// The edit row's opening up to the start of its form's controls, and its end
// from the Save button on.
void openEditRow(web::HtmlWriter& page, const PageKind& kind, std::int64_t id);
void closeEditRow(web::HtmlWriter& page);

inline constexpr web::Markup kClosing = "</tbody></table></body></html>";

// Sends an assembled page as text/html with status 200.
void sendPage(web::ResponseWriter& w, const web::HtmlWriter& page);

// A create or update that worked: the browser reloads the page.
void refresh(web::ResponseWriter& w);

}  // namespace crm::handlers
