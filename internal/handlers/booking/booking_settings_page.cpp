#include "internal/handlers/booking/booking_settings_page.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/handlers/booking/booking_form.hpp"
#include "internal/handlers/booking/booking_rules.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using templates::Refusals;
using web::HtmlWriter;
using web::Number;
using web::Text;

constexpr std::int64_t kMaxClients = 1000;

// The origin the visitor reached: behind a trusted proxy the proxy's scheme
// and host, not this server's.
std::string originOf(const web::Request& r) {
    if (!r.forwardedOrigin().empty()) return r.forwardedOrigin();
    return "http://" + std::string(r.header(web::http::field::host));
}

void writeClientChoice(HtmlWriter& out, const std::vector<db::ClientChoice>& clients,
                       std::int64_t current, const i18n::Messages& t) {
    if (clients.size() < 2) return;
    out << "<form method=\"get\" action=\"/settings/booking\" class=\"business-choice\">"
        << "<label for=\"client_id\">" << Text(t("booking.settings.business")) << "</label>"
        << "<select id=\"client_id\" name=\"client_id\" onchange=\"this.form.submit()\">";
    for (const db::ClientChoice& c : clients) {
        out << "<option value=\"" << Number(c.clientID) << "\"";
        if (c.clientID == current) out << " selected";
        out << ">" << Text(c.name) << "</option>";
    }
    out << "</select> <button type=\"submit\">" << Text(t("booking.settings.show"))
        << "</button></form>\n";
}

void writeCheckbox(HtmlWriter& out, std::string_view name, bool on, std::string_view caption) {
    out << "<label class=\"check\"><input type=\"checkbox\" name=\"" << Text(name)
        << "\" value=\"1\"" << (on ? web::Markup(" checked") : web::Markup("")) << "> "
        << Text(caption) << "</label>\n";
}

void writeLanguage(HtmlWriter& out, const BookingFormValues& v, const Refusals& refusals,
                   const i18n::Messages& t) {
    // Each language is named in its own words.
    const std::array<templates::Option, 3> options{{
        {"", t("booking.settings.language_account")},
        {i18n::tagOf(i18n::Language::En), i18n::messages(i18n::Language::En)("language.en")},
        {i18n::tagOf(i18n::Language::PtBR), i18n::messages(i18n::Language::PtBR)("language.pt-BR")},
    }};
    templates::writeSelectField(out,
                                {.name = "language",
                                 .label = t("booking.settings.language"),
                                 .value = v.language,
                                 .error = refusals.of("language")},
                                options);
}

// A number's field as the form writer writes one, with its own bounds.
void writeNumber(HtmlWriter& out, const NumberField& f, const std::string& value,
                 std::string_view error, const i18n::Messages& t) {
    out << "<label for=\"" << f.name << "\">" << Text(t(f.caption))
        << "</label>\n<input type=\"number\" id=\"" << f.name << "\" name=\"" << f.name << "\"";
    if (!error.empty()) out << " aria-invalid=\"true\" aria-describedby=\"" << f.name << "-error\"";
    out << " min=\"" << Number(f.min) << "\" max=\"" << Number(f.max)
        << "\" inputmode=\"numeric\" value=\"" << Text(value) << "\">\n";
    if (!error.empty()) {
        out << "<p class=\"error\" id=\"" << f.name << "-error\">" << Text(error) << "</p>\n";
    }
}

// The service's fields: its name and duration text, whether it is bookable
// and its length.
void writeService(HtmlWriter& out, const db::BookingService& s, const BookingFormValues& v,
                  const Refusals& refusals, const i18n::Messages& t) {
    const std::string id = std::to_string(s.serviceID);
    const std::string field = "minutes_" + id;
    const auto found = v.services.find(s.serviceID);
    const BookingFormValues::Service shown =
        found == v.services.end() ? BookingFormValues::Service{} : found->second;
    const std::string_view error = refusals.of(field);
    out << "<fieldset class=\"service\" id=\"service-" << Text(id) << "\"><legend>" << Text(s.name);
    if (!s.duration.empty()) out << " <span class=\"muted\">(" << Text(s.duration) << ")</span>";
    out << "</legend>\n";
    writeCheckbox(out, "bookable_" + id, shown.bookable, t("booking.settings.bookable"));
    out << "<label for=\"" << Text(field) << "\">" << Text(t("booking.settings.minutes"))
        << "</label><input type=\"number\" id=\"" << Text(field) << "\" name=\"" << Text(field)
        << "\"";
    if (!error.empty()) {
        out << " aria-invalid=\"true\" aria-describedby=\"" << Text(field) << "-error\"";
    }
    out << " min=\"1\" max=\"1440\" inputmode=\"numeric\" value=\"" << Text(shown.minutes)
        << "\">\n";
    if (!error.empty()) {
        out << "<p class=\"error\" id=\"" << Text(field) << "-error\">" << Text(error) << "</p>\n";
    }
    out << "</fieldset>\n";
}

void writeForm(HtmlWriter& out, const web::Request& r, const BookingFormValues& v,
               const Refusals& refusals, const std::vector<db::BookingService>& services,
               const i18n::Messages& t) {
    out << "<form method=\"post\" action=\"/settings/booking\" class=\"settings booking\">\n"
        << "<input type=\"hidden\" name=\"client_id\" value=\"" << Number(v.clientID) << "\">\n";
    writeCheckbox(out, "enabled", v.enabled, t("booking.settings.enabled"));
    templates::writeInputField(out, {.name = "slug",
                                     .label = t("booking.settings.slug"),
                                     .value = v.slug,
                                     .error = refusals.of("slug"),
                                     .attributes = " maxlength=\"40\" autocapitalize=\"none\" "
                                                   "autocomplete=\"off\" spellcheck=\"false\""});
    const std::string url = originOf(r) + "/book/" + (v.slug.empty() ? "..." : v.slug);
    out << "<p class=\"muted\">" << Text(t.format("booking.settings.slug_hint", {{"url", url}}))
        << "</p>\n";
    if (v.enabled && !v.slug.empty() && !refusals.any()) {
        out << "<p><a href=\"/book/" << Text(v.slug) << "\" target=\"_blank\" rel=\"noopener\">"
            << Text(t("booking.settings.open")) << "</a></p>\n";
    }
    writeLanguage(out, v, refusals, t);

    out << "<h2>" << Text(t("booking.settings.hours")) << "</h2>\n<p class=\"muted\">"
        << Text(t("booking.settings.hours_hint")) << "</p>\n";
    for (const WeekdayField& f : kWeekdayFields) {
        templates::writeInputField(out, {.name = f.name,
                                         .label = t(f.caption),
                                         .value = v.hours[f.day],
                                         .error = refusals.of(f.name.text()),
                                         .attributes = " maxlength=\"200\""});
    }
    templates::writeTextareaField(out, {.name = "closed",
                                        .label = t("booking.settings.closed"),
                                        .value = v.closed,
                                        .error = refusals.of("closed"),
                                        .attributes = " rows=\"2\""});
    out << "<p class=\"muted\">" << Text(t("booking.settings.closed_hint")) << "</p>\n";
    for (std::size_t i = 0; i < kNumberFields.size(); ++i) {
        writeNumber(out, kNumberFields[i], v.numbers[i], refusals.of(kNumberFields[i].name.text()),
                    t);
    }
    writeCheckbox(out, "auto_confirm", v.autoConfirm, t("booking.settings.auto_confirm"));

    out << "<h2>" << Text(t("booking.settings.services")) << "</h2>\n";
    if (services.empty()) {
        out << "<p class=\"muted\">" << Text(t("booking.settings.no_services")) << "</p>\n";
    } else {
        out << "<p class=\"muted\">" << Text(t("booking.settings.services_hint")) << "</p>\n";
        for (const db::BookingService& s : services) writeService(out, s, v, refusals, t);
    }
    out << "<button type=\"submit\">" << Text(t("booking.settings.save")) << "</button>\n</form>\n";
}

// The client the page is about: `asked` when above 0, else the account's
// first (its sign-up's own).
std::int64_t chosenClient(std::int64_t asked, const std::vector<db::ClientChoice>& clients) {
    if (asked > 0 || clients.empty()) return asked;
    return std::ranges::min(clients, {}, &db::ClientChoice::clientID).clientID;
}

std::string settingsPage(i18n::Language language, const web::Request& r,
                         const std::vector<db::ClientChoice>& clients, const BookingFormValues& v,
                         const Refusals& refusals, const std::vector<db::BookingService>& services,
                         bool saved) {
    const i18n::Messages& t = i18n::messages(language);
    HtmlWriter body(16 * 1024);
    body << templates::kSettingsStyle << templates::kBookingSettingsStyle;
    if (saved) body << "<p class=\"notice\">" << Text(t("booking.settings.saved")) << "</p>\n";
    writeClientChoice(body, clients, v.clientID, t);
    writeForm(body, r, v, refusals, services, t);
    return templates::page(language, t("booking.settings.title"), templates::Section::Settings,
                           body);
}

}  // namespace

void BookingSettingsPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const auto clients = app.store->agenda().clients(*auth, kMaxClients);
    if (!clients) return respondStorageError(w, 500, clients.error());

    const std::int64_t clientID = chosenClient(queryFilter(r, "client_id"), *clients);
    const auto page = app.store->onlineBookings().page(*auth, clientID);
    if (!page) {
        if (page.error().text == db::kNoRowsText) {
            return web::error(w, 404, t("booking.error.business"));
        }
        return respondStorageError(w, 500, page.error());
    }
    const auto services = app.store->onlineBookings().services(clientID, kMaxBookingServices);
    if (!services) return respondStorageError(w, 500, services.error());
    sendDocument(w, 200,
                 settingsPage(settings->language, r, *clients, storedValues(*page, *services), {},
                              *services, r.queryValue("saved") == "1"));
}

void SaveBookingSettings(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);

    const std::int64_t clientID = formInt(r, "client_id");
    const auto stored = app.store->onlineBookings().page(*auth, clientID);
    if (!stored) {
        if (stored.error().text == db::kNoRowsText) {
            return web::error(w, 400, t("booking.error.business"));
        }
        return respondStorageError(w, 500, stored.error());
    }
    const auto services = app.store->onlineBookings().services(clientID, kMaxBookingServices);
    if (!services) return respondStorageError(w, 500, services.error());
    const BookingFormValues typed = postedValues(r, clientID, *services);
    CheckedBooking checked = checkBookingForm(typed, *stored, *services, t);

    if (!checked.refusals.any()) {
        const auto err =
            app.store->onlineBookings().save(*auth, checked.page, checked.services, app.now());
        if (!err) {
            return web::redirect(
                w, r, "/settings/booking?client_id=" + std::to_string(clientID) + "&saved=1");
        }
        if (err->text == db::kNoRowsText) return web::error(w, 400, t("booking.error.business"));
        if (err->fault != db::Fault::Taken) return respondStorageError(w, 500, *err);
        checked.refusals.refuse(
            "slug", t.format("booking.error.slug_taken", {{"slug", checked.page.slug}}));
    }
    // The refused form comes back whole, each refusal beside its field.
    const auto clients = app.store->agenda().clients(*auth, kMaxClients);
    if (!clients) return respondStorageError(w, 500, clients.error());
    sendDocument(
        w, 400,
        settingsPage(settings->language, r, *clients, typed, checked.refusals, *services, false));
}

}  // namespace crm::handlers
