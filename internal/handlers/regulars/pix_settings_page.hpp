#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /settings/pix: each client's PIX key and the merchant's name and city
// its payment codes carry, a form per client.
void PixSettingsPage(App& app, web::ResponseWriter& w, web::Request& r);

// POST /settings/pix (client_id, pix_key, merchant_name, merchant_city):
// stores the client's settings, the key checked by its kind and the texts
// folded to the payment code's letters; 400 with the form and its errors
// beside the fields for a key or text that is refused, 404 for a client of
// another account. Stores nothing unless every field is right.
void SavePixSettings(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
