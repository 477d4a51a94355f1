#include "internal/handlers/common/page_language.hpp"

#include "internal/calendar/account_settings.hpp"

namespace crm::handlers {

i18n::Language pageLanguage(App& app, std::int64_t accountID) {
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    return settings ? settings->language : i18n::Language::En;
}

}  // namespace crm::handlers
