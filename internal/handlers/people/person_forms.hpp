#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// POST /people/{id}: stores her contact ("name", required; "phone";
// "birth_date", YYYY-MM-DD or empty; "instagram") and shows her page again;
// a refused field sends the page back (400) with what was typed and the
// refusal beside it. 404 outside the account.
void UpdatePerson(App& app, web::ResponseWriter& w, web::Request& r);

// POST /people/{id}/notes: stores her notes ("notes", 4,000 bytes at most;
// empty removes them), as UpdatePerson does.
void SavePersonNotes(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
