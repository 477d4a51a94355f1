#include "internal/handlers/agenda/payment_form.hpp"

#include <array>
#include <cmath>

#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Number;
using web::Text;

// A method in the page's words; one of no catalogue entry as stored.
std::string_view methodName(const i18n::Messages& t, const std::string& method) {
    const auto found = t.entries().find("method." + method);
    return found == t.entries().end() ? std::string_view(method) : std::string_view(found->second);
}

// The attributes that post a row's form and put the row the answer holds
// in its place.
void writeRowPost(HtmlWriter& out, std::int64_t id, web::Markup path) {
    out << " method=\"post\" action=\"/agenda/" << Number(id) << path << "\" hx-post=\"/agenda/"
        << Number(id) << path << "\" hx-target=\"#appt-" << Number(id)
        << "\" hx-swap=\"outerHTML\"";
}

}  // namespace

bool paymentMethod(std::string_view method) {
    for (const std::string_view m : kPaymentMethods) {
        if (m == method) return true;
    }
    return false;
}

std::string amountForInput(i18n::Language language, double amount) {
    if (language == i18n::Language::En || !std::isfinite(amount)) {
        return i18n::formatAmount(language, amount);
    }
    // "R$ 35,50" without its sign.
    return i18n::formatAmount(language, amount).substr(3);
}

void writePaymentPart(HtmlWriter& out, const db::Appointment& a, const AccountSettings& settings,
                      const PaymentForm& form) {
    const i18n::Messages& t = i18n::messages(settings.language);
    // Appended: GCC 12's -Wrestrict misreads `"-" + std::to_string(n)` in
    // optimised builds.
    std::string suffix(1, '-');
    suffix += std::to_string(a.scheduleID);
    if (a.lastPaymentID > 0 && a.lastPaymentPaid && form.refusals == nullptr) {
        out << "<div class=\"payment\"><span class=\"received\">"
            << Text(
                   t.format("payment.received_line",
                            {{"amount", i18n::formatAmount(settings.language, a.lastPaymentAmount)},
                             {"method", methodName(t, a.lastPaymentMethod)}}))
            << "</span>";
        if (a.lastPaymentRecordedAt >= form.todayStart) {
            out << " <form class=\"inline\"";
            writeRowPost(out, a.scheduleID, "/payment/undo");
            out << "><button type=\"submit\">" << Text(t("payment.undo")) << "</button></form>";
        }
        out << "</div>\n";
        return;
    }
    if (a.status == "cancelled") return;

    const templates::Refusals none;
    const templates::Refusals& refusals = form.refusals ? *form.refusals : none;
    const bool refused = form.refusals != nullptr;
    const std::string proposed = amountForInput(settings.language, a.price);
    out << "<details class=\"pay\"" << (refused ? web::Markup(" open") : web::Markup(""))
        << "><summary>" << Text(t("payment.received")) << "</summary>\n<form class=\"pay-form\"";
    writeRowPost(out, a.scheduleID, "/payment");
    out << ">\n";
    templates::writeInputField(
        out, {.name = "amount",
              .label = t("payment.amount"),
              .value = refused ? std::string_view(form.amount) : std::string_view(proposed),
              .error = refusals.of("amount"),
              .lead = " type=\"text\"",
              .attributes = " inputmode=\"decimal\" autocomplete=\"off\" required maxlength=\"20\"",
              .idSuffix = suffix});
    std::array<templates::Option, std::size(kPaymentMethods)> methods{};
    for (std::size_t i = 0; i < methods.size(); ++i) {
        methods[i] = {kPaymentMethods[i], t("method." + std::string(kPaymentMethods[i]))};
    }
    templates::writeSelectField(out,
                                {.name = "payment_method",
                                 .label = t("payment.method"),
                                 .value = refused ? std::string_view(form.method) : "PIX",
                                 .error = refusals.of("payment_method"),
                                 .idSuffix = suffix},
                                methods);
    templates::writeInputField(
        out, {.name = "payment_date",
              .label = t("payment.date"),
              .value = refused ? std::string_view(form.day) : std::string_view(form.today),
              .error = refusals.of("payment_date"),
              .lead = " type=\"date\"",
              .attributes = " required",
              .idSuffix = suffix});
    out << "<button type=\"submit\">" << Text(t("payment.save"))
        << "</button>\n</form>\n</details>\n";
}

}  // namespace crm::handlers
