#include "internal/handlers/data/account_data.hpp"

#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"

namespace crm::handlers {

using web::Text;

void writeCloseAccountForm(web::HtmlWriter& body, i18n::Language language,
                           std::string_view passwordRefusal) {
    const i18n::Messages& t = i18n::messages(language);
    body << "<p>" << Text(t("close.explain"))
         << "</p>\n"
            "<form method=\"post\" action=\"/settings/close-account\" class=\"close-account\">\n";
    templates::writeLabelledSecret(body,
                                   {.name = "password",
                                    .label = t("close.password"),
                                    .error = passwordRefusal,
                                    .lead = " type=\"password\"",
                                    .attributes = " autocomplete=\"current-password\" required"});
    body << "<button type=\"submit\">" << Text(t("close.button")) << "</button>\n</form>\n";
}

void writeAccountData(web::HtmlWriter& body, i18n::Language language,
                      std::string_view passwordRefusal) {
    const i18n::Messages& t = i18n::messages(language);
    body << "<h2>" << Text(t("data.title"))
         << "</h2>\n"
            "<p><a href=\"/export/account.json\" download>"
         << Text(t("data.download")) << "</a></p>\n<h2>" << Text(t("close.title")) << "</h2>\n";
    writeCloseAccountForm(body, language, passwordRefusal);
}

}  // namespace crm::handlers
