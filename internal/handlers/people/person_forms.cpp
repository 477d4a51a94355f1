#include "internal/handlers/people/person_forms.hpp"

#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/people/person_page.hpp"
#include "internal/handlers/regulars/packages_section.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// The longest value of each field, in bytes.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxPhoneBytes = 40;
constexpr std::size_t kMaxInstagramBytes = 100;
constexpr std::size_t kMaxNotesBytes = 4000;

// A form of the customer's page: refused, her page again with `typed`
// (400); else stores it with `save` and sends the owner back to her page.
template <class Save>
void answerForm(App& app, web::ResponseWriter& w, web::Request& r, std::int64_t accountID,
                const AccountSettings& settings, PersonTyped typed, Save save) {
    const std::int64_t id = pathID(r);
    const i18n::Messages& t = i18n::messages(settings.language);
    const auto person = app.store->people().person(accountID, id);
    if (!person) {
        if (person.error().text == db::kNoRowsText) {
            return web::error(w, 404, t("person.not_found"));
        }
        return respondStorageError(w, 500, person.error());
    }
    if (typed.refusals != nullptr && typed.refusals->any()) {
        const auto history = app.store->history().history(accountID, id);
        if (!history) return respondStorageError(w, 500, history.error());
        const std::string today = isoDate(dateIn(settings.timeZone, app.now()));
        web::HtmlWriter packages;
        if (const auto err = writeCustomerPackages(app, packages, accountID, id, settings)) {
            return respondStorageError(w, 500, *err);
        }
        return sendDocument(w, 400,
                            personPage(settings, *person, *history, today, typed, &packages));
    }
    if (const auto err = save(id)) {
        if (err->text == db::kNoRowsText) return web::error(w, 404, t("person.not_found"));
        return respondStorageError(w, 500, *err);
    }
    web::redirect(w, r, "/people/" + std::to_string(id) + "?saved=1");
}

std::string tooLong(const i18n::Messages& t, std::size_t max) {
    return t.format("person.too_long", {{"max", std::to_string(max)}});
}

}  // namespace

void UpdatePerson(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const db::ContactChange change{
        std::string(r.formValue("name")), std::string(r.formValue("phone")),
        std::string(r.formValue("birth_date")), std::string(r.formValue("instagram"))};
    templates::Refusals refusals;
    if (change.name.find_first_not_of(" \t") == std::string::npos) {
        refusals.refuse("name", std::string(t("person.name_required")));
    } else if (change.name.size() > kMaxNameBytes) {
        refusals.refuse("name", tooLong(t, kMaxNameBytes));
    }
    if (change.phone.size() > kMaxPhoneBytes) refusals.refuse("phone", tooLong(t, kMaxPhoneBytes));
    if (!change.birthDate.empty() && !parseIsoDate(change.birthDate)) {
        refusals.refuse("birth_date", std::string(t("person.bad_birth_date")));
    }
    if (change.instagram.size() > kMaxInstagramBytes) {
        refusals.refuse("instagram", tooLong(t, kMaxInstagramBytes));
    }
    answerForm(
        app, w, r, *auth, *settings, {.contact = &change, .refusals = &refusals},
        [&](std::int64_t id) { return app.store->people().updateContact(*auth, id, change); });
}

void SavePersonNotes(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const i18n::Messages& t = i18n::messages(settings->language);
    const std::string notes(r.formValue("notes"));
    templates::Refusals refusals;
    if (notes.size() > kMaxNotesBytes) refusals.refuse("notes", tooLong(t, kMaxNotesBytes));
    answerForm(app, w, r, *auth, *settings, {.notes = &notes, .refusals = &refusals},
               [&](std::int64_t id) {
                   return app.store->people().saveNotes(*auth, id, notes, app.now());
               });
}

}  // namespace crm::handlers
