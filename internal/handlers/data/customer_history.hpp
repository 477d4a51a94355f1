#pragma once

#include <cstdint>
#include <string_view>

#include "internal/app/app.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/html.hpp"

namespace crm::handlers {

// GET /customers/{id}/history: the customer's details and business, every
// appointment, payment (with the paid and owed totals), question and answer,
// newest first, and the links to export and erase.
void CustomerHistory(App& app, web::ResponseWriter& w, web::Request& r);

// POST /customers/{id}/erase: with "confirm" set to "erase" (or the word of
// the account's language), erases the customer's personal data in one unit
// and shows the history again; any other word sends the history back (400)
// with the refusal beside the field.
void EraseCustomer(App& app, web::ResponseWriter& w, web::Request& r);

// The erasure form of customer `id`, showing `typed` and `refusal` beside
// the confirmation field.
void writeEraseForm(web::HtmlWriter& page, const i18n::Messages& t, std::int64_t id,
                    std::string_view typed, std::string_view refusal);

}  // namespace crm::handlers
