#pragma once

#include <string>
#include <string_view>

#include "internal/base/result.hpp"
#include "internal/db/pix_store.hpp"
#include "internal/i18n/language.hpp"

// A payment's PIX code as the pages and the messages to customers use it.
namespace crm::handlers {

// Why a payment has no code: its client has no key, it has no amount, or
// more than a code holds. Nothing ever guesses a key.
enum class NoCode { NoKey, NoAmount, TooLarge, Unwritable };

// The copy-and-paste code of `payment` with its client's settings, the
// payment's id as the transaction's reference.
base::Result<std::string, NoCode> paymentCode(const db::PixPayment& payment);

// The catalogue key of the text that says why there is no code.
std::string_view noCodeKey(NoCode why);

// The line a message to a customer ends with to carry `code`, in
// `language` ("PIX copia e cola: ...").
std::string codeLine(i18n::Language language, std::string_view code);

// The whole message that asks `payment`'s customer to pay it with `code`.
std::string paymentMessage(i18n::Language language, const db::PixPayment& payment,
                           std::string_view code);

}  // namespace crm::handlers
