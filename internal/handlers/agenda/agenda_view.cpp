#include "internal/handlers/agenda/agenda_view.hpp"

#include <string>

#include "internal/calendar/local_time.hpp"
#include "internal/calendar/message_template.hpp"
#include "internal/handlers/agenda/payment_form.hpp"
#include "internal/handlers/common/status_name.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/message.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

struct StatusButton {
    web::Markup value;
    std::string_view caption;  // a catalogue key
};

constexpr StatusButton kButtons[] = {
    {"confirmed", "appt.set_confirmed"},
    {"done", "appt.set_done"},
    {"no-show", "appt.set_no-show"},
    {"cancelled", "appt.set_cancelled"},
};

void writePayment(HtmlWriter& out, const i18n::Messages& t, db::PaymentState state) {
    switch (state) {
        case db::PaymentState::Paid:
            out << "<span class=\"paid\">" << Text(t("appt.paid")) << "</span>";
            return;
        case db::PaymentState::Unpaid:
            out << "<span class=\"unpaid\">" << Text(t("appt.unpaid")) << "</span>";
            return;
        case db::PaymentState::None:
            break;
    }
    out << "<span class=\"muted\">" << Text(t("appt.no_payment")) << "</span>";
}

// The placeholders of a message about `planDate` to `customer` of `business`,
// in the language of the account's messages.
Placeholders messageValues(const std::string& customer, const std::string& business,
                           const std::string& planDate, i18n::Language language) {
    Placeholders values{{"customer", customer},
                        {"first_name", firstName(customer)},
                        {"business", business},
                        {"date", planDate},
                        {"weekday", ""}};
    if (const auto day = parseIsoDate(planDate)) {
        values[3].second = brazilianDate(*day);
        values[4].second = std::string(
            i18n::weekdayName(language, date::weekday{date::sys_days{*day}}.c_encoding()));
    }
    return values;
}

// The WhatsApp link of a message to `phone`, or the hint of why there is
// none; `onclick` runs as the link opens.
void writeWhatsapp(HtmlWriter& out, const std::string& phone, const std::string& message,
                   const AccountSettings& settings, std::string_view caption,
                   const HtmlWriter& onclick) {
    const i18n::Messages& t = i18n::messages(settings.language);
    const auto number = web::whatsappNumber(phone, settings.countryCode);
    if (!number) {
        out << "<span class=\"hint\">"
            << Text(phone.empty() ? t("appt.no_phone") : t("appt.no_area_code")) << "</span>";
        return;
    }
    out << "<a class=\"wa\" href=\"" << Text(web::whatsappLink(*number, message))
        << "\" target=\"_blank\" rel=\"noopener\"";
    if (!onclick.str().empty()) out << " onclick=\"" << onclick << "\"";
    out << ">" << Text(caption) << "</a>";
}

}  // namespace

bool agendaStatus(std::string_view status) {
    for (const std::string_view s : kAgendaStatuses) {
        if (s == status) return true;
    }
    return false;
}

void writeAppointment(HtmlWriter& out, const db::Appointment& a, const AccountSettings& settings,
                      const PaymentForm& payment, const AppointmentMarks* marks) {
    const i18n::Messages& t = i18n::messages(settings.language);
    out << "<li class=\"appt\" id=\"appt-" << Number(a.scheduleID) << "\" data-status=\""
        << Text(a.status) << "\">\n<div class=\"appt-time\">";
    if (a.time.empty()) {
        out << Text(t("appt.all_day"));
    } else {
        out << Text(a.time);
    }
    out << "</div>\n<div class=\"appt-body\">\n<div>";
    // The name opens the customer's page, while she is one of the account's.
    if (a.customerName.empty()) {
        out << "<strong class=\"customer\">" << Text(t("appt.customer_removed")) << "</strong>";
    } else {
        out << "<a class=\"person\" href=\"/people/" << Number(a.customerID)
            << "\"><strong class=\"customer\">" << Text(a.customerName) << "</strong></a>";
    }
    if (!a.customerPhone.empty()) {
        out << " <span class=\"phone\">" << Text(a.customerPhone) << "</span>";
    }
    out << "</div>\n<div><span class=\"service\">";
    if (a.serviceName.empty()) {
        out << Text(t("appt.service_removed"));
    } else {
        out << Text(a.serviceName);
    }
    out << "</span>";
    if (!a.duration.empty()) out << " · <span class=\"duration\">" << Text(a.duration) << "</span>";
    out << " · <span class=\"price\">" << Text(i18n::formatAmount(settings.language, a.price))
        << "</span> · <span class=\"client\">" << Text(a.clientName) << "</span></div>\n<div>"
        << Text(t("appt.status")) << " <strong class=\"status\">"
        << Text(statusName(settings.language, a.status)) << "</strong> · ";
    writePayment(out, t, a.payment);
    if (a.online) {
        out << " · <span class=\"online\">" << Text(t("booking.agenda.online")) << "</span>";
    }
    out << "</div>\n";
    writeMarks(out, settings, a.customerPhone, a.scheduleID, marks);

    out << "<form class=\"appt-actions\" method=\"post\" action=\"/agenda/" << Number(a.scheduleID)
        << "/status\" hx-post=\"/agenda/" << Number(a.scheduleID) << "/status\" hx-target=\"#appt-"
        << Number(a.scheduleID) << "\" hx-swap=\"outerHTML\">";
    for (const StatusButton& b : kButtons) {
        // Cancelling an occurrence of a series asks which of them first.
        if (b.value.text() == "cancelled" && marks && marks->series && a.status != "cancelled") {
            writeCancelSeries(out, t, a.scheduleID, t(b.caption));
            continue;
        }
        out << "<button type=\"submit\" name=\"status\" value=\"" << b.value << "\"";
        if (a.status == b.value.text()) out << " aria-pressed=\"true\"";
        out << ">" << Text(t(b.caption)) << "</button>";
    }
    out << "</form>\n";
    writePaymentPart(out, a, settings, payment);
    out << "<div class=\"reminder\">";

    // A message about an appointment without a time leaves the time out.
    const std::string_view reminder = settings.reminderTemplate;
    const std::string message = fillTemplate(
        a.time.empty() ? withoutPlaceholder(reminder, "time") : std::string(reminder), [&] {
            Placeholders values =
                messageValues(a.customerName, a.clientName, a.planDate, settings.messageLanguage);
            values.emplace_back("service", a.serviceName);
            values.emplace_back("time", a.time);
            return values;
        }());
    HtmlWriter onclick;
    onclick << "htmx.ajax('POST','/agenda/" << Number(a.scheduleID) << "/reminded',{target:'#appt-"
            << Number(a.scheduleID) << "',swap:'outerHTML'})";
    writeWhatsapp(out, a.customerPhone, message, settings, t("appt.remind"), onclick);
    if (a.remindedAt > 0) {
        out << " <span class=\"reminded\">"
            << Text(t.format("appt.reminder_sent",
                             {{"when", localDateTime(settings.timeZone, a.remindedAt)}}))
            << "</span>";
    }
    out << "</div>\n</div>\n</li>\n";
}

void writeBirthday(HtmlWriter& out, const db::BirthdayCustomer& c, const BirthdayInWindow& when,
                   const AccountSettings& settings) {
    const i18n::Messages& t = i18n::messages(settings.language);
    out << "<li class=\"birthday\" id=\"birthday-" << Number(c.customerID)
        << "\"><strong class=\"customer\">" << Text(c.name) << "</strong> "
        << Text(t.format("birthday.turns", {{"age", std::to_string(when.age)}}))
        << " · <span class=\"client\">" << Text(c.clientName) << "</span> ";
    Placeholders values =
        messageValues(c.name, c.clientName, isoDate(when.day), settings.messageLanguage);
    values.emplace_back("age", std::to_string(when.age));
    writeWhatsapp(out, c.phone, fillTemplate(settings.birthdayTemplate, values), settings,
                  t("birthday.greet"), HtmlWriter());
    out << "</li>\n";
}

}  // namespace crm::handlers
