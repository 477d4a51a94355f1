#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// GET /payments/{id}/pix: the PIX copy-and-paste code of an owed payment
// and the same code as a QR image, with a WhatsApp link that sends it to
// the customer; a clear text instead when the payment is paid, has no
// amount or its business no key. 404 for another account's payment.
void ShowPaymentPix(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
