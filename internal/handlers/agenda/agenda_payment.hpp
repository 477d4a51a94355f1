#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// POST /agenda/{id}/payment: stores a paid payment tied to the appointment
// ("amount" as the account's language writes money, "payment_method" one of
// PIX, cash, card, other, "payment_date" YYYY-MM-DD) and answers its row as
// it is now; a refused field sends the row back (400) with the form open,
// what was typed in it and the refusal beside the field. 404 outside the
// account. A form sent without htmx is answered with the agenda's address,
// or a page holding the row.
void RecordPayment(App& app, web::ResponseWriter& w, web::Request& r);

// POST /agenda/{id}/payment/undo: removes the appointment's newest payment
// when it was recorded today (in the account's zone) and answers its row;
// 409 when there is none to undo, 404 outside the account.
void UndoPayment(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
