#pragma once

#include "internal/db/people_store.hpp"
#include "internal/web/html.hpp"

namespace crm::handlers {

// One customer to pick in the new-appointment form, as the search answers
// her: a radio button named customer_id with her name, phone and business.
void writePersonPick(web::HtmlWriter& out, const db::PersonMatch& m, bool checked);

}  // namespace crm::handlers
