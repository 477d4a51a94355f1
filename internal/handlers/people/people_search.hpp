#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /people: the account's customers found by part of a name or phone
// ("q", accents and case aside), the first ten, each opening her page;
// without "q", the newest. Asked by htmx, only the list; with "pick=1", the
// radio buttons the new-appointment form picks her with.
void ListPeople(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
