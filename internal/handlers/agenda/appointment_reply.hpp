#pragma once

#include <cstdint>

#include "internal/app/app.hpp"
#include "internal/calendar/account_settings.hpp"
#include "internal/db/error.hpp"
#include "internal/handlers/agenda/payment_form.hpp"
#include "internal/i18n/language.hpp"

// The answers of the agenda row's buttons and forms: the row as it is now,
// swapped in place of the old one.
namespace crm::handlers {

// The payment part of the rows drawn at Unix second `now`.
PaymentForm paymentFormOn(const AccountSettings& settings, std::int64_t now);

// The markup of the appointment `id` as it is now, with `status`; its
// payment form shows `typed` when given (a refused payment). 404 when the
// account has no such appointment.
void respondAppointment(App& app, web::ResponseWriter& w, std::int64_t accountID, std::int64_t id,
                        int status = 200, const PaymentForm* typed = nullptr);

// Responds to a write that failed: 404 when it found no appointment of the
// account, 503 for a fault of the server (see respondStorageError), 500 with
// the storage error's text otherwise.
void respondFailedWrite(web::ResponseWriter& w, const db::Error& err, i18n::Language language);

}  // namespace crm::handlers
