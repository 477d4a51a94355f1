#include "internal/handlers/regulars/pix_payment_page.hpp"

#include <string>

#include "internal/calendar/account_settings.hpp"
#include "internal/calendar/local_time.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/regulars/pix_code.hpp"
#include "internal/handlers/regulars/regulars_form.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/pix/qr_svg.hpp"
#include "internal/templates/page.hpp"
#include "internal/templates/styles.hpp"
#include "internal/web/whatsapp.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

// Wide enough to scan from another phone's camera, narrow enough for one.
constexpr int kQrPixels = 288;

void writeFacts(HtmlWriter& out, const i18n::Messages& t, i18n::Language language,
                const db::PixPayment& p) {
    out << "<p class=\"payment\"><strong class=\"customer\">"
        << Text(p.customerName.empty() ? t("pix.customer_removed") : p.customerName)
        << "</strong> · <span class=\"client\">" << Text(p.payee.clientName) << "</span></p>\n"
        << "<p>" << Text(t("pix.amount")) << ": <strong class=\"amount\">"
        << Text(i18n::formatMoney(language, p.cents)) << "</strong>";
    if (const auto day = parseIsoDate(p.day)) {
        out << " · " << Text(t("pix.day")) << ": <span class=\"day\">"
            << Text(i18n::formatDate(language, *day)) << "</span>";
    }
    out << "</p>\n";
}

void writeCode(HtmlWriter& out, const i18n::Messages& t, const AccountSettings& settings,
               const db::PixPayment& p, const std::string& code) {
    const auto qr = pix::encodeQr(code);
    out << "<h2>" << Text(t("pix.copy_paste")) << "</h2>\n"
        << "<textarea id=\"pix-code\" class=\"pix-code\" rows=\"4\" readonly "
           "onfocus=\"this.select()\">"
        << Text(code) << "</textarea>\n"
        << "<p><button type=\"button\" onclick=\"navigator.clipboard&&navigator.clipboard."
           "writeText(document.getElementById('pix-code').value)\">"
        << Text(t("pix.copy")) << "</button></p>\n";
    if (qr) {
        out << "<div class=\"qr\" id=\"pix-qr\">";
        pix::writeQrSvg(out, *qr, kQrPixels, t("pix.qr_label"));
        out << "</div>\n";
    }
    const auto number = web::whatsappNumber(p.customerPhone, settings.countryCode);
    if (number) {
        out << "<p><a class=\"wa-send\" href=\""
            << Text(web::whatsappLink(*number, paymentMessage(settings.messageLanguage, p, code)))
            << "\" target=\"_blank\" rel=\"noopener\">" << Text(t("pix.send_whatsapp"))
            << "</a></p>\n";
    } else {
        out << "<p class=\"hint\">" << Text(t("pix.no_phone")) << "</p>\n";
    }
}

}  // namespace

void ShowPaymentPix(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const auto settings = loadAccountSettings(app.store->settings(), *auth);
    if (!settings) return respondStorageError(w, 500, settings.error());
    const auto payment = app.store->pix().payment(*auth, pathID(r));
    if (!payment) return respondMissing(w, payment.error(), "Payment not found");

    const i18n::Messages& t = i18n::messages(settings->language);
    HtmlWriter body;
    body << templates::kRegularsStyle;
    writeFacts(body, t, settings->language, *payment);
    const auto code = paymentCode(*payment);
    if (payment->paid) {
        body << "<p class=\"notice\" id=\"pix-none\">" << Text(t("pix.paid")) << "</p>\n";
    } else if (!code) {
        body << "<p class=\"notice\" id=\"pix-none\">"
             << Text(t.format(noCodeKey(code.error()), {{"business", payment->payee.clientName}}))
             << "</p>\n";
        if (code.error() == NoCode::NoKey) {
            body << "<p><a href=\"/settings/pix\">" << Text(t("pix.settings_link")) << "</a></p>\n";
        }
    } else {
        writeCode(body, t, *settings, *payment, *code);
    }
    sendDocument(w, 200,
                 templates::page(settings->language, t("pix.payment_title"),
                                 templates::Section::None, body));
}

}  // namespace crm::handlers
