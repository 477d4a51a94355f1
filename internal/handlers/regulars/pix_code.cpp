#include "internal/handlers/regulars/pix_code.hpp"

#include "internal/calendar/message_template.hpp"
#include "internal/i18n/format.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/pix/br_code.hpp"
#include "internal/pix/key.hpp"

namespace crm::handlers {

base::Result<std::string, NoCode> paymentCode(const db::PixPayment& payment) {
    if (payment.payee.key.empty()) return NoCode::NoKey;
    // The stored key was checked when it was saved; read again, it is what
    // a code carries.
    const auto key = pix::parseKey(payment.payee.key);
    if (!key) return NoCode::NoKey;
    const pix::Payee payee{*key, payment.payee.merchantName, payment.payee.merchantCity};
    const auto code = pix::staticCode(payee, payment.cents, std::to_string(payment.paymentID));
    if (code) return *code;
    switch (code.error()) {
        case pix::CodeError::NoAmount:
            return NoCode::NoAmount;
        case pix::CodeError::AmountTooLarge:
            return NoCode::TooLarge;
        default:
            return NoCode::Unwritable;
    }
}

std::string_view noCodeKey(NoCode why) {
    switch (why) {
        case NoCode::NoKey:
            return "pix.no_key";
        case NoCode::NoAmount:
            return "pix.no_amount";
        case NoCode::TooLarge:
            return "pix.too_large";
        case NoCode::Unwritable:
            break;
    }
    return "pix.unwritable";
}

std::string codeLine(i18n::Language language, std::string_view code) {
    return i18n::messages(language).format("pix.code_line", {{"code", code}});
}

std::string paymentMessage(i18n::Language language, const db::PixPayment& payment,
                           std::string_view code) {
    const std::string first = firstName(payment.customerName);
    const std::string amount = i18n::formatMoney(language, payment.cents);
    return i18n::messages(language).format("pix.message",
                                           {{"first_name", first},
                                            {"amount", amount},
                                            {"business", payment.payee.clientName}}) +
           " " + codeLine(language, code);
}

}  // namespace crm::handlers
