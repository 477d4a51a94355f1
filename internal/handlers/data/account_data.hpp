#pragma once

#include <string_view>

#include "internal/i18n/language.hpp"
#include "internal/web/html.hpp"

namespace crm::handlers {

// The account's data rights on its settings page, in `language`: the link
// to download the whole account as JSON, and the form that closes the
// account with the current password, with `passwordRefusal` beside the
// password when the last try was refused.
void writeAccountData(web::HtmlWriter& body, i18n::Language language,
                      std::string_view passwordRefusal = {});

// The closing form alone, as a refused close sends it back.
void writeCloseAccountForm(web::HtmlWriter& body, i18n::Language language,
                           std::string_view passwordRefusal);

}  // namespace crm::handlers
