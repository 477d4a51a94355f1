#include "internal/handlers/common/record_page.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "internal/templates/document.hpp"
#include "internal/web/fault_text.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

using web::HtmlWriter;
using web::Number;

std::int64_t parseInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // Accumulate as a negative number, whose range is the larger one.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool overflow = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const int digit = c - '0';
        if (overflow) continue;
        if (value < (kMin + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow) return negative ? kMin : kMax;
    if (negative) return value;
    return value == kMin ? kMax : -value;
}

namespace {

// "35,50" as "35.50": digits, after an optional sign, and one decimal comma
// with one or two digits after it; any other text as it is.
std::string_view withDecimalPoint(std::string_view text, std::string& scratch) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.size() - comma - 1 < 1 ||
        text.size() - comma - 1 > 2) {
        return text;
    }
    const std::size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (comma == first) return text;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (i != comma && (text[i] < '0' || text[i] > '9')) return text;
    }
    scratch.assign(text);
    scratch[comma] = '.';
    return scratch;
}

}  // namespace

double parseAmount(std::string_view text) {
    std::string scratch;
    text = withDecimalPoint(text, scratch);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // strtod rounds an underflow to zero or a subnormal; an overflow
        // gives an infinity, refused below.
        value = std::strtod(std::string(text).c_str(), nullptr);
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return std::isfinite(value) ? value : 0;
}

std::int64_t pathID(const web::Request& r) { return parseInt64(r.param("id")); }

db::Page readPaging(const web::Request& r) {
    db::Page page;
    const std::int64_t limit = parseInt64(r.queryValue("limit"));
    if (limit >= 0) page.limit = limit == 0 ? 20 : limit;
    page.offset = std::max<std::int64_t>(0, parseInt64(r.queryValue("offset")));
    return page;
}

std::int64_t queryFilter(const web::Request& r, std::string_view name) {
    return parseInt64(r.queryValue(name));
}

std::int64_t formInt(web::Request& r, std::string_view name) {
    return parseInt64(r.formValue(name));
}

double formAmount(web::Request& r, std::string_view name) { return parseAmount(r.formValue(name)); }

HtmlWriter& operator<<(HtmlWriter& page, const ChoiceName& n) {
    if (n.name != nullptr && !n.name->empty()) return page << web::Text(*n.name);
    return page << Number(n.id);
}

void Choices::sortNames() {
    std::stable_sort(names_.begin(), names_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

ChoiceName Choices::name(std::int64_t id) const {
    const auto it =
        std::lower_bound(names_.begin(), names_.end(), id,
                         [](const auto& entry, std::int64_t key) { return entry.first < key; });
    if (it == names_.end() || it->first != id) return {nullptr, id};
    return {&it->second, id};
}

Choices choicesOf(std::vector<db::Client>&& clients) {
    return Choices(std::move(clients), &db::Client::ClientID, &db::Client::Name);
}
Choices choicesOf(std::vector<db::Customer>&& customers) {
    return Choices(std::move(customers), &db::Customer::CustomerID, &db::Customer::Name);
}
Choices choicesOf(std::vector<db::Service>&& services) {
    return Choices(std::move(services), &db::Service::ServiceID, &db::Service::Name);
}
Choices choicesOf(std::vector<db::Question>&& questions) {
    return Choices(std::move(questions), &db::Question::QuestionID, &db::Question::Question);
}

void writePickSelect(HtmlWriter& page, web::Markup name, web::Markup placeholder,
                     const Choices& choices) {
    page << "<select name=\"" << name << "\" required><option value=\"\">" << placeholder
         << "</option>" << choices.options() << "</select>\n";
}

void writeEditSelect(HtmlWriter& page, web::Markup name, std::int64_t current,
                     const Choices& choices) {
    writeEditSelect(page, name, current, choices.name(current), choices);
}

void writeEditSelect(HtmlWriter& page, web::Markup name, std::int64_t current,
                     const ChoiceName& label, const Choices& choices) {
    page << "<select name=\"" << name << "\"><option value=\"" << Number(current) << "\">" << label
         << "</option>" << choices.options() << "</select>\n";
}

void writeEditSelect(HtmlWriter& page, web::Markup name, std::string_view current,
                     web::Markup options) {
    page << "<select name=\"" << name << "\"><option value=\"" << web::Text(current) << "\">"
         << web::Text(current) << "</option>" << options << "</select>\n";
}

void writeTextarea(HtmlWriter& page, web::Markup name, web::Text value) {
    page << "<textarea name=\"" << name << "\">" << value << "</textarea>\n";
}

void writeHead(HtmlWriter& page, const PageKind& kind, const HtmlWriter& addControls) {
    templates::openListDocument(page, kind.titleElement, kind.style);
    page << "<h1>" << kind.title << "</h1>\n"
         << "<button class=\"btn\" onclick=\"document.getElementById('" << kind.formId
         << "').style.display='block'\">" << kind.addCaption << "</button>\n"
         << "<div id=\"" << kind.formId << "\" style=\"display:none; margin-top:1rem;\">\n"
         << "<form hx-post=\"" << kind.prefix << "\" hx-target=\"#" << kind.listId << "\""
         << kind.addFormSwap << ">\n"
         << addControls << "<button type=\"submit\">" << kind.submitCaption
         << "</button>\n</form>\n</div>\n"
         << "<table>\n<thead><tr>" << kind.headings << "</tr></thead>\n"
         << "<tbody id=\"" << kind.listId << "\">\n";
}

void writeActions(HtmlWriter& page, const PageKind& kind, std::int64_t id) {
    writeActions(page, kind, id, HtmlWriter(0));
}

void writeActions(HtmlWriter& page, const PageKind& kind, std::int64_t id,
                  const HtmlWriter& deleteConfirm) {
    page << "<td><a href=\"" << kind.prefix << "/" << Number(id) << "\">View</a> "
         << "<button type=\"button\" onclick=\"document.getElementById('" << kind.editRowPrefix
         << Number(id) << "').style.display='" << kind.editShows << "'\">Edit</button> "
         << "<form method=\"DELETE\" style=\"display:inline\" hx-delete=\"" << kind.prefix << "/"
         << Number(id) << "\" hx-target=\"closest tr\"";
    if (!deleteConfirm.str().empty()) page << " hx-confirm=\"" << deleteConfirm << "\"";
    page << "><button type=\"submit\">Delete</button></form></td></tr>\n";
}

void openEditRow(HtmlWriter& page, const PageKind& kind, std::int64_t id) {
    page << "<tr id=\"" << kind.editRowPrefix << Number(id) << "\"" << kind.editRowHidden
         << "><td colspan=\"" << kind.columns << "\">"
         << "<form hx-put=\"" << kind.prefix << "/" << Number(id) << "\" hx-target=\"#"
         << kind.listId << "\" hx-swap=\"innerHTML\">\n";
}

void closeEditRow(HtmlWriter& page) {
    page << "<button type=\"submit\">Save</button>\n</form></td></tr>\n";
}

void openView(HtmlWriter& page, web::Text heading) {
    templates::openDetailDocument(page);
    page << "<h1>" << heading << "</h1>";
}

void openView(HtmlWriter& page, web::Markup heading) {
    templates::openDetailDocument(page);
    page << "<h1>" << heading << "</h1>";
}

void closeView(HtmlWriter& page, const PageKind& kind) {
    page << "<a href=\"" << kind.prefix << "\">Back</a></body></html>";
}

void sendPage(web::ResponseWriter& w, HtmlWriter& page) {
    w.header().set(web::http::field::content_type, web::kHtmlType);
    w.writeOwned(page.take());
}

void refresh(web::ResponseWriter& w) { w.header().set("HX-Refresh", "true"); }

void respondStorageError(web::ResponseWriter& w, int status, const db::Error& err) {
    if (err.fault == db::Fault::Server) {
        web::logError("storage fault: " + err.text);
        w.header().set(web::http::field::retry_after, "1");
        return web::error(w, 503, web::withoutPlaces(err.text));
    }
    web::error(w, status, err.text);
}

void respondSaved(web::ResponseWriter& w, const db::Err& err) {
    if (err) return respondStorageError(w, 400, *err);
    refresh(w);
}

}  // namespace crm::handlers
