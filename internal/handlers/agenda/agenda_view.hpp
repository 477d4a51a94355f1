#pragma once

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/birthdays.hpp"
#include "internal/db/agenda_store.hpp"
#include "internal/handlers/agenda/payment_form.hpp"
#include "internal/handlers/regulars/agenda_marks.hpp"
#include "internal/web/html.hpp"

// The agenda's pieces of markup: an appointment (also the answer of its
// status and reminder buttons, swapped in place) and a birthday.
namespace crm::handlers {

// The statuses the agenda's buttons set; the first is what a new
// appointment starts with.
inline constexpr std::string_view kAgendaStatuses[] = {"pending", "confirmed", "done", "no-show",
                                                       "cancelled"};

// Whether `status` is one of kAgendaStatuses.
bool agendaStatus(std::string_view status);

// The <li> of one appointment: time, customer and phone, service with
// duration and price, client, status and payment, its series, package and
// PIX marks (`marks`, null when it has none), the status buttons, the
// payment received or its form, and the WhatsApp reminder link (or why
// there is none).
void writeAppointment(web::HtmlWriter& out, const db::Appointment& a,
                      const AccountSettings& settings, const PaymentForm& payment,
                      const AppointmentMarks* marks = nullptr);

// The <li> of a birthday in the window, with its WhatsApp greeting link.
void writeBirthday(web::HtmlWriter& out, const db::BirthdayCustomer& c,
                   const BirthdayInWindow& when, const AccountSettings& settings);

}  // namespace crm::handlers
