#include "internal/calendar/account_settings.hpp"

#include <utility>

#include "internal/calendar/local_time.hpp"

namespace crm::handlers {

db::Result<AccountSettings> loadAccountSettings(db::SettingsStore& store, std::int64_t accountID) {
    auto stored = store.settings(accountID);
    if (!stored) return std::move(stored).error();
    AccountSettings s{
        .timeZone = std::move(stored->timeZone),
        .countryCode = std::move(stored->countryCode),
        .reminderTemplate = std::move(stored->reminderTemplate),
        .birthdayTemplate = std::move(stored->birthdayTemplate),
        .feedToken = std::move(stored->feedToken),
    };
    if (const auto chosen = i18n::parseLanguage(stored->language)) {
        s.language = *chosen;
        s.messageLanguage = *chosen;
        s.languageChosen = true;
    }
    const bool english = s.messageLanguage == i18n::Language::En;
    if (!knownTimeZone(s.timeZone)) s.timeZone = serverTimeZone();
    if (s.countryCode.empty()) s.countryCode = kDefaultCountryCode;
    if (s.reminderTemplate.empty()) {
        s.reminderTemplate = english ? kEnglishReminderTemplate : kDefaultReminderTemplate;
    }
    if (s.birthdayTemplate.empty()) {
        s.birthdayTemplate = english ? kEnglishBirthdayTemplate : kDefaultBirthdayTemplate;
    }
    return s;
}

std::string countryCodeOf(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 3) return {};
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
    }
    return std::string(text);
}

}  // namespace crm::handlers
