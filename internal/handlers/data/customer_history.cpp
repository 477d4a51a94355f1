#include "internal/handlers/data/customer_history.hpp"

#include <ctime>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/page_language.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/common/status_name.hpp"
#include "internal/handlers/regulars/packages_section.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/templates/message.hpp"
#include "internal/templates/page.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// "2026-12-18 14:05 UTC" ("18/12/2026 14:05 UTC" in Portuguese).
std::string utcTime(const i18n::Messages& t, std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&time, &utc) == nullptr) return "";
    const date::year_month_day day{date::year{utc.tm_year + 1900},
                                   date::month{static_cast<unsigned>(utc.tm_mon + 1)},
                                   date::day{static_cast<unsigned>(utc.tm_mday)}};
    char clock[8];
    std::strftime(clock, sizeof clock, "%H:%M", &utc);
    return t.format("history.utc_time",
                    {{"date", i18n::formatDate(t.language(), day)}, {"time", clock}});
}

// A stored day as the page's language writes it; other text as it is.
std::string dayText(const i18n::Messages& t, const std::string& stored) {
    if (t.language() == i18n::Language::En) return stored;
    const auto day = parseIsoDate(stored);
    return day ? i18n::formatDate(t.language(), *day) : stored;
}

void writeDetails(HtmlWriter& page, const i18n::Messages& t, const db::CustomerHistory& h) {
    const db::Customer& c = h.customer;
    page << "<dl class=\"details\">\n<dt>" << Text(t("history.business")) << "</dt><dd>"
         << Text(h.business) << "</dd>\n<dt>" << Text(t("history.phone")) << "</dt><dd>"
         << Text(c.Phone) << "</dd>\n<dt>" << Text(t("history.birth_date")) << "</dt><dd>"
         << Text(dayText(t, c.BirthDate)) << "</dd>\n<dt>" << Text(t("history.instagram"))
         << "</dt><dd>" << Text(c.Instagram) << "</dd>\n<dt>" << Text(t("history.since"))
         << "</dt><dd>" << Text(utcTime(t, c.CreatedAt)) << "</dd>\n</dl>\n";
    const std::int64_t id = c.CustomerID;
    page << "<p><a href=\"/customers/" << Number(id) << "/export.json\" download>"
         << Text(t("history.download"))
         << "</a> "
            "<a href=\"/export/scheduling.csv?customer_id="
         << Number(id) << "\">" << Text(t("history.appointments_csv"))
         << "</a> <a href=\"/export/payments.csv?customer_id=" << Number(id) << "\">"
         << Text(t("history.payments_csv")) << "</a></p>\n";
}

void writeAppointments(HtmlWriter& page, const i18n::Messages& t, const db::CustomerHistory& h) {
    page << "<h2>" << Text(t("history.appointments")) << "</h2>\n";
    if (h.appointments.empty()) {
        page << "<p class=\"muted\">" << Text(t("history.no_appointments")) << "</p>\n";
        return;
    }
    page << "<div class=\"scroll\"><table id=\"appointments\"><thead><tr><th>"
         << Text(t("history.date")) << "</th><th>" << Text(t("history.time")) << "</th><th>"
         << Text(t("history.service")) << "</th><th>" << Text(t("history.status"))
         << "</th></tr></thead>\n<tbody>\n";
    for (const db::HistoryAppointment& a : h.appointments) {
        page << "<tr><td>" << Text(dayText(t, a.date)) << "</td><td>" << Text(a.time) << "</td><td>"
             << Text(a.service) << "</td><td>" << Text(statusName(t.language(), a.status))
             << "</td></tr>\n";
    }
    page << "</tbody></table></div>\n";
}

HtmlWriter strong(const std::string& text) {
    HtmlWriter out(64);
    out << "<strong>" << Text(text) << "</strong>";
    return out;
}

void writePayments(HtmlWriter& page, const i18n::Messages& t, const db::CustomerHistory& h) {
    std::int64_t paid = 0;
    std::int64_t owed = 0;
    for (const db::HistoryPayment& p : h.payments) (p.paid ? paid : owed) += p.cents;
    const HtmlWriter paidSum = strong(i18n::formatMoney(t.language(), paid));
    const HtmlWriter owedSum = strong(i18n::formatMoney(t.language(), owed));
    page << "<h2>" << Text(t("history.payments")) << "</h2>\n<p>";
    templates::writeMessage(page, t("history.paid_owed"), {{"paid", &paidSum}, {"owed", &owedSum}});
    page << "</p>\n";
    if (h.payments.empty()) {
        page << "<p class=\"muted\">" << Text(t("history.no_payments")) << "</p>\n";
        return;
    }
    page << "<div class=\"scroll\"><table id=\"payments\"><thead><tr><th>"
         << Text(t("history.date")) << "</th><th class=\"num\">" << Text(t("history.amount"))
         << "</th><th>" << Text(t("history.paid")) << "</th><th>" << Text(t("history.method"))
         << "</th></tr></thead>\n<tbody>\n";
    for (const db::HistoryPayment& p : h.payments) {
        page << "<tr><td>" << Text(dayText(t, p.date)) << "</td><td class=\"num\">"
             << Text(i18n::formatMoney(t.language(), p.cents)) << "</td><td>"
             << Text(t(p.paid ? "history.yes" : "history.no")) << "</td><td>" << Text(p.method)
             << "</td></tr>\n";
    }
    page << "</tbody></table></div>\n";
}

void writeQuestions(HtmlWriter& page, const i18n::Messages& t, const db::CustomerHistory& h) {
    page << "<h2>" << Text(t("history.questions")) << "</h2>\n";
    if (h.questions.empty()) {
        page << "<p class=\"muted\">" << Text(t("history.no_questions")) << "</p>\n";
        return;
    }
    page << "<ul class=\"questions\">\n";
    for (const db::HistoryQuestion& q : h.questions) {
        page << "<li><p><strong>" << Text(q.text) << "</strong> <span class=\"muted\">"
             << Text(utcTime(t, q.timestamp)) << ", " << Text(q.status) << "</span></p>";
        if (!q.answers.empty()) {
            page << "<ul>";
            for (const db::HistoryAnswer& a : q.answers) {
                page << "<li>" << Text(a.text) << " <span class=\"muted\">"
                     << Text(utcTime(t, a.timestamp)) << "</span></li>";
            }
            page << "</ul>";
        }
        page << "</li>\n";
    }
    page << "</ul>\n";
}

}  // namespace

void writeEraseForm(HtmlWriter& page, const i18n::Messages& t, std::int64_t id,
                    std::string_view typed, std::string_view refusal) {
    HtmlWriter erasedName;
    erasedName << "\"" << Text(t.format("history.erased_name", {{"id", std::to_string(id)}}))
               << "\"";
    page << "<h2>" << Text(t("history.erase_title")) << "</h2>\n<p>";
    templates::writeMessage(page, t("history.erase_explain"), {{"erased_name", &erasedName}});
    page << "</p>\n<form method=\"post\" action=\"/customers/" << Number(id) << "/erase\">\n";
    const std::string label =
        t.format("history.erase_confirm", {{"word", t("history.erase_word")}});
    templates::writeWrappedInput(page, {.name = "confirm",
                                        .label = label,
                                        .value = typed,
                                        .error = refusal,
                                        .lead = " type=\"text\"",
                                        .attributes = " autocomplete=\"off\" required"});
    page << "<button type=\"submit\">" << Text(t("history.erase_button")) << "</button>\n</form>\n";
}

namespace {

// The history page, the erasure form showing `typed` and `refusal`.
void respondHistory(App& app, web::ResponseWriter& w, std::int64_t accountID, std::int64_t id,
                    int status, std::string_view typed, std::string_view refusal) {
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    auto history = app.store->history().history(accountID, id);
    if (!history) {
        if (history.error().text == db::kNoRowsText) {
            return web::error(w, 404, t("history.not_found"));
        }
        return respondStorageError(w, 500, history.error());
    }

    HtmlWriter body(16 * 1024);
    writeDetails(body, t, *history);
    writeAppointments(body, t, *history);
    writePayments(body, t, *history);
    if (const auto err = writeCustomerPackages(app, body, accountID, id, *settings)) {
        return respondStorageError(w, 500, *err);
    }
    writeQuestions(body, t, *history);
    writeEraseForm(body, t, id, typed, refusal);
    sendDocument(w, status,
                 templates::page(settings->language, history->customer.Name,
                                 templates::Section::People, body));
}

}  // namespace

void CustomerHistory(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    respondHistory(app, w, *auth, pathID(r), 200, {}, {});
}

void EraseCustomer(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::int64_t id = pathID(r);
    const std::string_view typed = r.formValue("confirm");
    const i18n::Language language = pageLanguage(app, *auth);
    const i18n::Messages& t = i18n::messages(language);
    // The English word always works, as it always has.
    if (typed != "erase" && typed != t("history.erase_word")) {
        return respondHistory(app, w, *auth, id, 400, typed, t("history.erase_refused"));
    }
    if (const auto err = app.store->erasure().eraseCustomer(*auth, id)) {
        if (err->text == db::kNoRowsText) return web::error(w, 404, t("history.not_found"));
        return respondStorageError(w, 500, *err);
    }
    web::redirect(w, r, "/customers/" + std::to_string(id) + "/history");
}

}  // namespace crm::handlers
