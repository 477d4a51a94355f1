#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/calendar/account_settings.hpp"
#include "internal/db/agenda_store.hpp"
#include "internal/templates/form.hpp"
#include "internal/web/html.hpp"

// The payment part of an agenda row: what was received, with its undo on
// the day it was recorded, or the form that records it.
namespace crm::handlers {

// The ways a payment is made, as they are stored.
inline constexpr std::string_view kPaymentMethods[] = {"PIX", "cash", "card", "other"};

// Whether `method` is one of kPaymentMethods.
bool paymentMethod(std::string_view method);

// What a row's payment part needs beyond its appointment: the day it
// proposes (YYYY-MM-DD, the account's today) and the first second of that
// day (a payment recorded since may be undone); after a refused payment,
// what was typed and the refusals, with the form open.
struct PaymentForm {
    std::string today;
    std::int64_t todayStart = 0;
    const templates::Refusals* refusals = nullptr;
    std::string amount;
    std::string method;
    std::string day;
};

// The payment part of appointment `a`'s row.
void writePaymentPart(web::HtmlWriter& out, const db::Appointment& a,
                      const AccountSettings& settings, const PaymentForm& form);

// An amount as the form proposes it in `language`: "35,50", "35.50".
std::string amountForInput(i18n::Language language, double amount);

}  // namespace crm::handlers
