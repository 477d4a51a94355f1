#include "internal/handlers/people/person_page.hpp"

#include <algorithm>
#include <vector>

#include "internal/calendar/local_time.hpp"
#include "internal/calendar/message_template.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/common/status_name.hpp"
#include "internal/handlers/data/customer_history.hpp"
#include "internal/handlers/regulars/packages_section.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/message.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// The appointments shown of each side of today.
constexpr std::size_t kShownAppointments = 50;
constexpr std::size_t kShownPayments = 50;

std::string dayText(i18n::Language language, const std::string& stored) {
    const auto day = parseIsoDate(stored);
    if (!day) return stored;
    return language == i18n::Language::En ? stored : i18n::formatDate(language, *day);
}

void writeWhatsapp(HtmlWriter& out, const i18n::Messages& t, const AccountSettings& settings,
                   const db::PersonDetails& p) {
    if (p.phone.empty()) return;
    const auto number = web::whatsappNumber(p.phone, settings.countryCode);
    if (!number) {
        out << "<p class=\"hint\">" << Text(t("person.no_whatsapp")) << "</p>\n";
        return;
    }
    const i18n::Messages& m = i18n::messages(settings.messageLanguage);
    const std::string text = m.format("person.whatsapp_text", {{"first_name", firstName(p.name)}});
    out << "<p><a class=\"wa\" href=\"" << Text(web::whatsappLink(*number, text))
        << "\" target=\"_blank\" rel=\"noopener\">" << Text(t("person.whatsapp")) << "</a></p>\n";
}

void writeContact(HtmlWriter& out, const i18n::Messages& t, const db::PersonDetails& p,
                  const PersonTyped& typed) {
    const db::ContactChange shown =
        typed.contact != nullptr ? *typed.contact
                                 : db::ContactChange{p.name, p.phone, p.birthDate, p.instagram};
    const templates::Refusals none;
    const templates::Refusals& refusals =
        typed.contact != nullptr && typed.refusals != nullptr ? *typed.refusals : none;
    out << "<h2>" << Text(t("person.contact")) << "</h2>\n";
    if (typed.saved) out << "<p class=\"notice\">" << Text(t("person.saved")) << "</p>\n";
    out << "<form method=\"post\" action=\"/people/" << Number(p.customerID)
        << "\" class=\"settings contact\">\n";
    templates::writeInputField(out, {.name = "name",
                                     .label = t("person.name"),
                                     .value = shown.name,
                                     .error = refusals.of("name"),
                                     .lead = " type=\"text\"",
                                     .attributes = " required maxlength=\"200\""});
    templates::writeInputField(out, {.name = "phone",
                                     .label = t("person.phone"),
                                     .value = shown.phone,
                                     .error = refusals.of("phone"),
                                     .lead = " type=\"tel\"",
                                     .attributes = " maxlength=\"40\""});
    templates::writeInputField(out, {.name = "birth_date",
                                     .label = t("person.birth_date"),
                                     .value = shown.birthDate,
                                     .error = refusals.of("birth_date"),
                                     .lead = " type=\"date\""});
    templates::writeInputField(out, {.name = "instagram",
                                     .label = t("person.instagram"),
                                     .value = shown.instagram,
                                     .error = refusals.of("instagram"),
                                     .lead = " type=\"text\"",
                                     .attributes = " maxlength=\"100\""});
    out << "<button type=\"submit\">" << Text(t("person.save_contact")) << "</button>\n</form>\n";
}

void writeNotes(HtmlWriter& out, const i18n::Messages& t, const db::PersonDetails& p,
                const PersonTyped& typed) {
    const templates::Refusals none;
    const templates::Refusals& refusals =
        typed.notes != nullptr && typed.refusals != nullptr ? *typed.refusals : none;
    out << "<form method=\"post\" action=\"/people/" << Number(p.customerID)
        << "/notes\" class=\"settings notes\">\n";
    templates::writeTextareaField(
        out, {.name = "notes",
              .label = t("person.notes"),
              .value = typed.notes != nullptr ? std::string_view(*typed.notes) : p.notes,
              .error = refusals.of("notes"),
              .attributes = " rows=\"4\" maxlength=\"4000\""});
    out << "<button type=\"submit\">" << Text(t("person.save_notes")) << "</button>\n</form>\n";
}

void writeAppointments(HtmlWriter& out, const i18n::Messages& t, std::string_view title,
                       std::string_view none,
                       const std::vector<const db::HistoryAppointment*>& rows) {
    out << "<h2>" << Text(t(title)) << "</h2>\n";
    if (rows.empty()) {
        out << "<p class=\"muted\">" << Text(t(none)) << "</p>\n";
        return;
    }
    out << "<ul class=\"visits\">\n";
    for (const db::HistoryAppointment* a : rows) {
        out << "<li><strong>" << Text(dayText(t.language(), a->date)) << "</strong>";
        if (!a->time.empty()) out << " " << Text(a->time);
        out << " · " << Text(a->service) << " · <span class=\"status\">"
            << Text(statusName(t.language(), a->status)) << "</span></li>\n";
    }
    out << "</ul>\n";
}

HtmlWriter strong(const std::string& text) {
    HtmlWriter out(64);
    out << "<strong>" << Text(text) << "</strong>";
    return out;
}

void writePayments(HtmlWriter& out, const i18n::Messages& t, const db::CustomerHistory& h) {
    std::int64_t paid = 0;
    std::int64_t owed = 0;
    for (const db::HistoryPayment& p : h.payments) (p.paid ? paid : owed) += p.cents;
    const HtmlWriter owedSum = strong(i18n::formatMoney(t.language(), owed));
    const HtmlWriter paidSum = strong(i18n::formatMoney(t.language(), paid));
    out << "<h2>" << Text(t("person.payments")) << "</h2>\n<p class=\"owed\">";
    templates::writeMessage(out, t("person.owed"), {{"owed", &owedSum}, {"paid", &paidSum}});
    out << "</p>\n";
    if (h.payments.empty()) return;
    out << "<ul class=\"paid-list\">\n";
    std::size_t shown = 0;
    for (const db::HistoryPayment& p : h.payments) {
        if (shown++ == kShownPayments) break;
        out << "<li>" << Text(dayText(t.language(), p.date)) << " · <strong>"
            << Text(i18n::formatMoney(t.language(), p.cents)) << "</strong> · "
            << Text(t(p.paid ? "history.paid" : "appt.unpaid"));
        if (!p.method.empty()) out << " · " << Text(p.method);
        out << "</li>\n";
    }
    out << "</ul>\n";
}

void writeData(HtmlWriter& out, const i18n::Messages& t, std::int64_t id) {
    out << "<h2>" << Text(t("person.data")) << "</h2>\n<p><a href=\"/customers/" << Number(id)
        << "/history\">" << Text(t("person.history")) << "</a> · <a href=\"/customers/"
        << Number(id) << "/export.json\" download>" << Text(t("history.download")) << "</a></p>\n";
    writeEraseForm(out, t, id, {}, {});
}

}  // namespace

std::string personPage(const AccountSettings& settings, const db::PersonDetails& p,
                       const db::CustomerHistory& history, const std::string& today,
                       const PersonTyped& typed, const HtmlWriter* packages) {
    const i18n::Messages& t = i18n::messages(settings.language);
    HtmlWriter body(16 * 1024);
    body << templates::kSettingsStyle << templates::kPeopleStyle;
    body << "<p class=\"business\">" << Text(t("person.business")) << ": " << Text(p.clientName)
         << "</p>\n";
    if (!p.phone.empty()) body << "<p class=\"phone\">" << Text(p.phone) << "</p>\n";
    writeWhatsapp(body, t, settings, p);
    body << "<p><a class=\"button\" href=\"/agenda/new?customer_id=" << Number(p.customerID)
         << "\">" << Text(t("person.new_appointment")) << "</a></p>\n";

    // The history holds them newest first: the upcoming read oldest first.
    std::vector<const db::HistoryAppointment*> upcoming;
    std::vector<const db::HistoryAppointment*> past;
    for (const db::HistoryAppointment& a : history.appointments) {
        const bool ahead = parseIsoDate(a.date) && a.date >= today;
        auto& side = ahead ? upcoming : past;
        if (side.size() < kShownAppointments) side.push_back(&a);
    }
    std::reverse(upcoming.begin(), upcoming.end());
    writeAppointments(body, t, "person.upcoming", "person.no_upcoming", upcoming);
    writePayments(body, t, history);
    if (packages != nullptr) body << *packages;
    writeAppointments(body, t, "person.past", "person.no_past", past);
    writeContact(body, t, p, typed);
    writeNotes(body, t, p, typed);
    writeData(body, t, p.customerID);
    return templates::page(settings.language, p.name, templates::Section::People, body);
}

void ShowPerson(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::int64_t id = pathID(r);
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const auto person = app.store->people().person(*auth, id);
    if (!person) {
        if (person.error().text == db::kNoRowsText) {
            return web::error(w, 404, t("person.not_found"));
        }
        return respondStorageError(w, 500, person.error());
    }
    const auto history = app.store->history().history(*auth, id);
    if (!history) return respondStorageError(w, 500, history.error());
    const std::string today = isoDate(dateIn(settings->timeZone, app.now()));
    HtmlWriter packages;
    if (const auto err = writeCustomerPackages(app, packages, *auth, id, *settings)) {
        return respondStorageError(w, 500, *err);
    }
    sendDocument(w, 200,
                 personPage(*settings, *person, *history, today,
                            {.saved = r.queryValue("saved") == "1"}, &packages));
}

}  // namespace crm::handlers
