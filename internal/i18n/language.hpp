#pragma once

#include <optional>
#include <string_view>

// The languages the pages and messages are written in.
namespace crm::i18n {

enum class Language { En, PtBR };

// The tag a form, a page's lang attribute and the stored setting use:
// "en" or "pt-BR".
std::string_view tagOf(Language language);

// The language of a tag as a form sends it ("en", "pt-BR", any case);
// nullopt for any other text.
std::optional<Language> parseLanguage(std::string_view tag);

// The language an Accept-Language header prefers among ours (the highest
// weight, the first of equal weights; "pt" of any region counts as pt-BR);
// nullopt when it asks for neither.
std::optional<Language> preferredLanguage(std::string_view acceptLanguage);

}  // namespace crm::i18n
