#pragma once

#include <string>

#include "internal/app/app.hpp"
#include "internal/calendar/account_settings.hpp"
#include "internal/db/history_store.hpp"
#include "internal/db/people_store.hpp"
#include "internal/templates/form.hpp"

namespace crm::handlers {

// What a refused form of the page had typed: the contact, or the notes.
struct PersonTyped {
    const db::ContactChange* contact = nullptr;
    const std::string* notes = nullptr;
    const templates::Refusals* refusals = nullptr;
    bool saved = false;
};

// The customer's page in the account's language: her business, contact
// (editable), the WhatsApp link, notes, upcoming and past appointments,
// payments with what is owed, her packages (`packages`, written by the
// caller, when given), and her history and data rights.
std::string personPage(const AccountSettings& settings, const db::PersonDetails& person,
                       const db::CustomerHistory& history, const std::string& today,
                       const PersonTyped& typed, const web::HtmlWriter* packages = nullptr);

// GET /people/{id}: her page; 404 outside the account.
void ShowPerson(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
