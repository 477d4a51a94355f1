#include "internal/handlers/account/settings_page.hpp"

#include <array>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/data/account_data.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/html.hpp"
#include "internal/web/random.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using templates::Refusals;
using web::HtmlWriter;
using web::Text;

// 32 characters of 62: about 190 random bits.
constexpr std::size_t kFeedTokenLength = 32;

// What the form shows: the stored settings, or what a refused post typed.
struct SettingsForm {
    std::string language;  // a tag
    std::string timeZone;
    std::string countryCode;
    std::string reminderTemplate;
    std::string birthdayTemplate;
};

void writeLanguageField(HtmlWriter& page, const i18n::Messages& t, const SettingsForm& form,
                        const Refusals& refusals) {
    // Each language is named in its own words.
    const std::array<templates::Option, 2> options{{
        {i18n::tagOf(i18n::Language::En), i18n::messages(i18n::Language::En)("language.en")},
        {i18n::tagOf(i18n::Language::PtBR), i18n::messages(i18n::Language::PtBR)("language.pt-BR")},
    }};
    templates::writeSelectField(page,
                                {.name = "language",
                                 .label = t("settings.language"),
                                 .value = form.language,
                                 .error = refusals.of("language")},
                                options);
}

void writeFeed(HtmlWriter& page, const i18n::Messages& t, const web::Request& r,
               const std::string& token) {
    page << "<h2>" << Text(t("feed.title")) << "</h2>\n";
    if (token.empty()) {
        page << "<p>" << Text(t("feed.explain_new"))
             << "</p>\n"
                "<form method=\"post\" action=\"/settings/feed\">"
                "<button type=\"submit\">"
             << Text(t("feed.create")) << "</button></form>\n";
        return;
    }
    // Behind a trusted proxy the client reached the proxy's scheme and host,
    // not this server's.
    const std::string origin = r.forwardedOrigin().empty()
                                   ? "http://" + std::string(r.header(web::http::field::host))
                                   : r.forwardedOrigin();
    const std::string url = origin + "/calendar/" + token + ".ics";
    page << "<p>" << Text(t("feed.explain"))
         << "</p>\n"
            "<p><input id=\"feed_url\" type=\"text\" readonly value=\""
         << Text(url)
         << "\" onfocus=\"this.select()\"></p>\n"
            "<form method=\"post\" action=\"/settings/feed\">"
            "<button type=\"submit\">"
         << Text(t("feed.replace")) << "</button></form>\n";
}

// The whole settings page in the account's language `language`.
std::string settingsPage(i18n::Language language, const web::Request& r, const SettingsForm& form,
                         const Refusals& refusals, const std::string& feedToken, bool saved) {
    const i18n::Messages& t = i18n::messages(language);
    HtmlWriter body;
    // A label above each field, fields as wide as a phone's screen.
    body << templates::kSettingsStyle;
    if (saved) body << "<p class=\"notice\">" << Text(t("settings.saved")) << "</p>\n";
    body << "<form method=\"post\" action=\"/settings\" class=\"settings\">\n";
    writeLanguageField(body, t, form, refusals);
    templates::writeInputField(body, {.name = "time_zone",
                                      .label = t("settings.time_zone"),
                                      .value = form.timeZone,
                                      .error = refusals.of("time_zone"),
                                      .attributes = " list=\"zones\" required maxlength=\"64\""});
    body << "<datalist id=\"zones\">";
    for (const std::string& zone : timeZoneNames()) {
        body << "<option value=\"" << Text(zone) << "\">";
    }
    body << "</datalist>\n";
    templates::writeInputField(body, {.name = "country_code",
                                      .label = t("settings.country_code"),
                                      .value = form.countryCode,
                                      .error = refusals.of("country_code"),
                                      .attributes = " inputmode=\"numeric\" maxlength=\"4\""});
    templates::writeTextareaField(body, {.name = "reminder_template",
                                         .label = t("settings.reminder_template"),
                                         .value = form.reminderTemplate,
                                         .error = refusals.of("reminder_template"),
                                         .attributes = " rows=\"3\" maxlength=\"1000\""});
    body << "<p class=\"muted\">" << Text(t("settings.reminder_placeholders")) << "</p>\n";
    templates::writeTextareaField(body, {.name = "birthday_template",
                                         .label = t("settings.birthday_template"),
                                         .value = form.birthdayTemplate,
                                         .error = refusals.of("birthday_template"),
                                         .attributes = " rows=\"3\" maxlength=\"1000\""});
    body << "<p class=\"muted\">" << Text(t("settings.birthday_placeholders"))
         << "</p>\n"
            "<button type=\"submit\">"
         << Text(t("settings.save")) << "</button>\n</form>\n";
    body << "<h2><a href=\"/settings/booking\">" << Text(t("booking.settings.title"))
         << "</a></h2>\n";
    body << "<h2>" << Text(t("pix.title")) << "</h2>\n<p><a href=\"/settings/pix\">"
         << Text(t("pix.settings_link")) << "</a></p>\n";
    writeFeed(body, t, r, feedToken);
    writeAccountData(body, language);
    return templates::page(language, t("settings.title"), templates::Section::Settings, body);
}

// The language to store: the form's choice, but an account that never chose
// keeps no choice while the form only repeats the default (English), so
// that its messages keep their own default; a form without the field keeps
// what is stored.
std::string chosenLanguage(const std::string& stored, std::string_view posted) {
    const auto language = i18n::parseLanguage(posted);
    if (!language) return stored;
    if (stored.empty() && *language == i18n::Language::En) return stored;
    return std::string(i18n::tagOf(*language));
}

}  // namespace

void SettingsPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return web::error(w, 500, settings.error().text);

    const SettingsForm form{std::string(i18n::tagOf(settings->language)), settings->timeZone,
                            settings->countryCode, settings->reminderTemplate,
                            settings->birthdayTemplate};
    sendDocument(w, 200,
                 settingsPage(settings->language, r, form, {}, settings->feedToken,
                              r.queryValue("saved") == "1"));
}

void SaveSettings(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto current = loadAccountSettings(app.store->settings(), *auth);
    if (!current) return respondStorageError(w, 500, current.error());
    const auto stored = app.store->settings().settings(*auth);
    if (!stored) return respondStorageError(w, 500, stored.error());
    db::AccountSettings s;
    s.language = chosenLanguage(stored->language, r.formValue("language"));
    s.timeZone = r.formValue("time_zone");
    s.countryCode = countryCodeOf(r.formValue("country_code"));
    s.reminderTemplate = r.formValue("reminder_template");
    s.birthdayTemplate = r.formValue("birthday_template");

    // The refusals speak the language the page was in when it was sent.
    const i18n::Messages& t = i18n::messages(current->language);
    Refusals refusals;
    const auto posted = i18n::parseLanguage(r.formValue("language"));
    if (!r.formValue("language").empty() && !posted) {
        refusals.refuse("language", std::string(t("settings.unknown_language")));
    }
    if (!knownTimeZone(s.timeZone)) {
        refusals.refuse("time_zone", std::string(t("settings.unknown_time_zone")));
    }
    if (s.countryCode.empty()) {
        refusals.refuse("country_code", std::string(t("settings.invalid_country_code")));
    }
    for (const auto& [field, text] : {std::pair{"reminder_template", &s.reminderTemplate},
                                      std::pair{"birthday_template", &s.birthdayTemplate}}) {
        if (text->size() > kMaxTemplateBytes) {
            refusals.refuse(field, std::string(t("settings.template_too_long")));
        }
    }
    if (refusals.any()) {
        const SettingsForm form{
            std::string(posted ? i18n::tagOf(*posted) : i18n::tagOf(current->language)), s.timeZone,
            std::string(r.formValue("country_code")), s.reminderTemplate, s.birthdayTemplate};
        return sendDocument(
            w, 400, settingsPage(current->language, r, form, refusals, current->feedToken, false));
    }
    if (const auto err = app.store->settings().save(*auth, s, app.now())) {
        return respondStorageError(w, 500, *err);
    }
    web::redirect(w, r, "/settings?saved=1");
}

void ReplaceFeedToken(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::string token = web::randomAlphanumeric(kFeedTokenLength);
    if (const auto err = app.store->settings().replaceFeedToken(*auth, token, app.now())) {
        return respondStorageError(w, 500, *err);
    }
    web::redirect(w, r, "/settings");
}

}  // namespace crm::handlers
