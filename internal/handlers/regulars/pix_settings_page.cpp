#include "internal/handlers/regulars/pix_settings_page.hpp"

#include <optional>
#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/regulars_form.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/pix/key.hpp"
#include "internal/pix/payment_text.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

constexpr std::int64_t kMaxClients = 1000;
// What a form may send for a name or a city before it is folded: a few
// times what the code holds, for the accents and spaces that fold away.
constexpr std::size_t kMaxTyped = 200;

// A client's form as typed, with the error of each field (empty when none).
struct Typed {
    std::int64_t clientID = 0;
    std::string key;
    std::string name;
    std::string city;
    std::string keyError;
    std::string nameError;
    std::string cityError;
};

std::string_view keyErrorKey(pix::KeyError error) {
    switch (error) {
        case pix::KeyError::Empty:
            return "pix.error.key_empty";
        case pix::KeyError::CpfDigits:
            return "pix.error.cpf";
        case pix::KeyError::CnpjDigits:
            return "pix.error.cnpj";
        case pix::KeyError::Email:
            return "pix.error.email";
        case pix::KeyError::Phone:
            return "pix.error.phone";
        case pix::KeyError::Unrecognised:
            break;
    }
    return "pix.error.key_unrecognised";
}

// The folded text of `typed` (at most `max` characters), or the error that
// refuses it.
std::string foldOrRefuse(const i18n::Messages& t, const std::string& typed, std::size_t max,
                         std::string_view emptyKey, std::string_view longKey, std::string& error) {
    std::string folded = pix::foldForPayment(typed.substr(0, kMaxTyped), kMaxTyped);
    if (folded.empty()) {
        error = t(emptyKey);
    } else if (folded.size() > max || typed.size() > kMaxTyped) {
        error = t.format(longKey, {{"folded", folded}});
    }
    return folded;
}

void writeClientForm(HtmlWriter& out, const i18n::Messages& t, const db::PixSettings& stored,
                     const Typed* typed) {
    out << "<section class=\"pix-business\" id=\"pix-" << Number(stored.clientID) << "\">\n<h2>"
        << Text(stored.clientName) << "</h2>\n";
    if (!stored.key.empty()) {
        out << "<p class=\"muted in-code\">"
            << Text(t.format("pix.in_code", {{"key", stored.key},
                                             {"name", stored.merchantName},
                                             {"city", stored.merchantCity}}))
            << "</p>\n";
    } else {
        out << "<p class=\"muted\">" << Text(t("pix.none_yet")) << "</p>\n";
    }
    out << "<form method=\"post\" action=\"/settings/pix\" class=\"stack\">"
        << "<input type=\"hidden\" name=\"client_id\" value=\"" << Number(stored.clientID)
        << "\">\n";
    const std::string_view nameValue = typed ? typed->name : stored.merchantName;
    writeField(out, {.name = "pix_key",
                     .label = t("pix.key"),
                     .value = typed ? typed->key : stored.key,
                     .error = typed ? typed->keyError : "",
                     .extra = " required maxlength=\"100\" autocomplete=\"off\"",
                     .hint = t("pix.key_hint"),
                     .idSuffix = stored.clientID});
    writeField(out, {.name = "merchant_name",
                     .label = t("pix.merchant_name"),
                     .value = nameValue.empty() ? std::string_view(stored.clientName) : nameValue,
                     .error = typed ? typed->nameError : "",
                     .extra = " required maxlength=\"200\"",
                     .idSuffix = stored.clientID});
    writeField(out, {.name = "merchant_city",
                     .label = t("pix.merchant_city"),
                     .value = typed ? typed->city : stored.merchantCity,
                     .error = typed ? typed->cityError : "",
                     .extra = " required maxlength=\"200\"",
                     .idSuffix = stored.clientID});
    out << "<button type=\"submit\">" << Text(t("pix.save")) << "</button>\n</form>\n</section>\n";
}

// The page with every client's form, `typed` in place of the stored values
// of its client.
void respondPage(App& app, web::ResponseWriter& w, std::int64_t accountID,
                 const AccountSettings& settings, const Typed* typed, bool saved) {
    const auto clients = app.store->pix().settings(accountID, kMaxClients);
    if (!clients) return respondStorageError(w, 500, clients.error());
    const i18n::Messages& t = i18n::messages(settings.language);
    HtmlWriter body;
    body << templates::kRegularsStyle;
    if (saved) body << "<p class=\"notice\" role=\"status\">" << Text(t("pix.saved")) << "</p>\n";
    if (typed) writeFormError(body, t("pix.error.form"));
    body << "<p>" << Text(t("pix.intro")) << "</p>\n";
    for (const db::PixSettings& client : *clients) {
        writeClientForm(body, t, client,
                        typed && typed->clientID == client.clientID ? typed : nullptr);
    }
    sendDocument(
        w, typed ? 400 : 200,
        templates::page(settings.language, t("pix.title"), templates::Section::Settings, body));
}

}  // namespace

void PixSettingsPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    respondPage(app, w, *auth, *settings, nullptr, r.queryValue("saved") == "1");
}

void SavePixSettings(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);

    Typed typed;
    typed.clientID = formInt(r, "client_id");
    typed.key = r.formValue("pix_key");
    typed.name = r.formValue("merchant_name");
    typed.city = r.formValue("merchant_city");
    const auto key = pix::parseKey(typed.key);
    if (!key) typed.keyError = t(keyErrorKey(key.error()));
    db::PixSettings s;
    s.clientID = typed.clientID;
    s.merchantName = foldOrRefuse(t, typed.name, pix::kMaxMerchantName, "pix.error.name_empty",
                                  "pix.error.name_long", typed.nameError);
    s.merchantCity = foldOrRefuse(t, typed.city, pix::kMaxMerchantCity, "pix.error.city_empty",
                                  "pix.error.city_long", typed.cityError);
    if (!typed.keyError.empty() || !typed.nameError.empty() || !typed.cityError.empty()) {
        // A client of another account is not found, whatever else is wrong.
        const auto clients = app.store->pix().settings(*auth, kMaxClients);
        if (!clients) return respondStorageError(w, 500, clients.error());
        bool mine = false;
        for (const db::PixSettings& c : *clients) mine = mine || c.clientID == typed.clientID;
        if (!mine) return web::error(w, 404, "Client not found");
        return respondPage(app, w, *auth, *settings, &typed, false);
    }
    s.key = key->value;
    s.keyKind = pix::kindName(key->kind);
    if (const auto err = app.store->pix().save(*auth, s, app.now())) {
        return respondMissing(w, *err, "Client not found");
    }
    web::redirect(w, r, "/settings/pix?saved=1#pix-" + std::to_string(s.clientID));
}

}  // namespace crm::handlers
