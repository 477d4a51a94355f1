#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/page.hpp"
#include "internal/db/records.hpp"
#include "internal/templates/htmx.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/html.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

// What every record page shares: reading ids, paging and form numbers, the
// list page skeleton, the row pair with its actions and the responses of
// create, update and delete. Each kind of record states only its own fields,
// statements and markup and fills in a PageKind.
namespace crm::handlers {

using templates::kHtmxScript;

// The step of an amount's input. Without it the browser accepts only the
// shown amount plus whole units: it would refuse 20 after 12.50, and 12.75
// after 20.00.
inline constexpr web::Markup kCents = " step=\"0.01\"";

// The fixed pieces in which the list pages of the kinds differ.
struct PageKind {
    web::Markup title = "";          // h1, e.g. "Clients"
    web::Markup titleElement = "";   // the whole <title> element, or ""
    web::Markup style = "";          // the whole <style> element, or ""
    web::Markup addCaption = "";     // caption of the button that opens the add form
    web::Markup prefix = "";         // the collection's path, e.g. "/clients"
    web::Markup formId = "";         // id of the add form's wrapper
    web::Markup listId = "";         // id of the table body
    web::Markup addFormSwap = "";    // " hx-swap=\"innerHTML\"" or ""
    web::Markup submitCaption = "";  // caption of the add form's submit button
    web::Markup headings = "";       // the <th> cells, "Actions" last
    web::Markup editRowPrefix = "";  // edit row id = prefix + record id
    web::Markup editShows = "";      // display value the Edit button sets
    web::Markup editRowHidden = "";  // attributes that hide an edit row
    web::Markup columns = "";        // colspan of the edit row's cell
};

// A signed decimal integer: an optional '+' or '-' and then ASCII digits
// only, nothing before or after. Malformed or empty text gives 0, a number
// out of the int64 range the nearest bound.
std::int64_t parseInt64(std::string_view text);

// A floating-point amount (a price, a payment); "35,50" (a decimal comma
// alone, one or two digits after it) reads as 35.50. Malformed or empty text
// gives 0, and so does any text that is no finite number ("nan", "inf",
// "infinity" in any case and sign, 1e999): SQLite would store a NaN as NULL,
// which no list of the kind could read back.
double parseAmount(std::string_view text);

// The largest amount a form may store, either way: its cents are exact in a
// double, and a report's sum of them in 64-bit cents overflows only past
// 92,000 such amounts. Beyond it (1e300) every report that summed it failed.
inline constexpr double kMaxAmount = 1e12;

// The record id of the path's {id} segment.
std::int64_t pathID(const web::Request& r);

// "limit" and "offset" of the query string: a limit of 0 (or none) is 20, a
// negative one no limit; a negative offset is 0.
db::Page readPaging(const web::Request& r);

// A filter of the query string ("client_id" and the like); 0 or less means
// no filter.
std::int64_t queryFilter(const web::Request& r, std::string_view name);

// Form fields.
std::int64_t formInt(web::Request& r, std::string_view name);
double formAmount(web::Request& r, std::string_view name);

// How a related record is shown: its name, or the id in decimal when the
// page's choices don't hold it or its name is empty. Written through <<.
struct ChoiceName {
    const std::string* name;  // null when not among the choices
    std::int64_t id;
};
web::HtmlWriter& operator<<(web::HtmlWriter& page, const ChoiceName& n);

// The records one select of a page offers (the page's window of clients,
// customers, services or questions), built once per page: the run of
// <option> elements, value the id and content the name, and the names by id
// for the cells and edit selects that name a related record. It takes the
// records over, keeping only their ids and names.
class Choices {
public:
    template <class Record>
    Choices(std::vector<Record>&& records, std::int64_t Record::*id, std::string Record::*name) {
        names_.reserve(records.size());
        for (Record& rec : records) {
            options_ << "<option value=\"" << web::Number(rec.*id) << "\">" << web::Text(rec.*name)
                     << "</option>";
            names_.emplace_back(rec.*id, std::move(rec.*name));
        }
        sortNames();
    }

    const web::HtmlWriter& options() const { return options_; }
    ChoiceName name(std::int64_t id) const;

private:
    // Orders the names by id for name(), keeping the first of equal ids.
    void sortNames();

    web::HtmlWriter options_;
    std::vector<std::pair<std::int64_t, std::string>> names_;
};

Choices choicesOf(std::vector<db::Client>&& clients);
Choices choicesOf(std::vector<db::Customer>&& customers);
Choices choicesOf(std::vector<db::Service>&& services);
Choices choicesOf(std::vector<db::Question>&& questions);

// An add form's select of related records: `required`, led by an option with
// an empty value captioned `placeholder` ("Select Client"), then the choices.
void writePickSelect(web::HtmlWriter& page, web::Markup name, web::Markup placeholder,
                     const Choices& choices);

// An edit row's select, led by an option holding the current value (which
// the browser therefore shows selected), then every choice: of related
// records, labelled by the choices' name rule; or of fixed options such as
// statuses, labelled with the stored text itself.
void writeEditSelect(web::HtmlWriter& page, web::Markup name, std::int64_t current,
                     const Choices& choices);
// The same with the current record labelled by the caller, for a page that
// knows its name from elsewhere than the choices.
void writeEditSelect(web::HtmlWriter& page, web::Markup name, std::int64_t current,
                     const ChoiceName& label, const Choices& choices);
void writeEditSelect(web::HtmlWriter& page, web::Markup name, std::string_view current,
                     web::Markup options);

// A record row's opening and one cell per value (Text, Number, Money,
// ChoiceName or Markup); writeActions ends it.
template <class... V>
void writeCells(web::HtmlWriter& page, const V&... values) {
    page << "<tr>";
    ((page << "<td>" << values << "</td>"), ...);
}

// An edit row control: <input type="TYPE" name="NAME" value="VALUE"EXTRA>.
template <class V>
void writeInput(web::HtmlWriter& page, web::Markup type, web::Markup name, const V& value,
                web::Markup extra = "") {
    page << "<input type=\"" << type << "\" name=\"" << name << "\" value=\"" << value << "\""
         << extra << ">\n";
}
void writeTextarea(web::HtmlWriter& page, web::Markup name, web::Text value);

// The head piece up to the open table body. `addControls` holds the add
// form's fields and selects, already written.
void writeHead(web::HtmlWriter& page, const PageKind& kind, const web::HtmlWriter& addControls);

// The last cell of a record row (View, Edit, Delete) and the row's end.
void writeActions(web::HtmlWriter& page, const PageKind& kind, std::int64_t id);
// The same with the question the browser asks before the delete goes out
// (htmx's hx-confirm), already escaped for the attribute.
void writeActions(web::HtmlWriter& page, const PageKind& kind, std::int64_t id,
                  const web::HtmlWriter& deleteConfirm);

// The edit row's opening up to the start of its form's controls, and its end
// from the Save button on.
void openEditRow(web::HtmlWriter& page, const PageKind& kind, std::int64_t id);
void closeEditRow(web::HtmlWriter& page);

inline constexpr web::Markup kClosing = "</tbody></table></body></html>";

// The detail page up to its heading: the detail skeleton, "<h1>", the
// heading (a record's name, or fixed text such as "Payment") and "</h1>".
void openView(web::HtmlWriter& page, web::Text heading);
void openView(web::HtmlWriter& page, web::Markup heading);

// One paragraph of a detail page: the label ("Phone: ") and the value.
template <class V>
void writeParagraph(web::HtmlWriter& page, web::Markup label, const V& value) {
    page << "<p>" << label << value << "</p>";
}

// The detail page's Back link to the kind's list, and its end.
void closeView(web::HtmlWriter& page, const PageKind& kind);

// Sends an assembled page as text/html with status 200, handing its bytes
// over to the response.
void sendPage(web::ResponseWriter& w, web::HtmlWriter& page);

// A create or update that worked: the browser reloads the page.
void refresh(web::ResponseWriter& w);

// The response to a storage failure, with the engine's text: a fault of the
// server is 503 with a Retry-After and a line on standard error; any other
// failure is `status`.
void respondStorageError(web::ResponseWriter& w, int status, const db::Error& err);

// The response to a create or update: a failure as respondStorageError with
// 400, else the refresh with no body.
void respondSaved(web::ResponseWriter& w, const db::Err& err);

}  // namespace crm::handlers
