#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/result.hpp"
#include "internal/db/settings_store.hpp"
#include "internal/i18n/language.hpp"

// An account's settings with the defaults filled in: what every page that
// dates, dials or greets reads.
namespace crm::handlers {

inline constexpr std::string_view kDefaultCountryCode = "55";
inline constexpr std::string_view kDefaultReminderTemplate =
    "Olá {first_name}! Lembrete do seu horário de {service} em {weekday}, {date} às {time}. "
    "{business}";
inline constexpr std::string_view kDefaultBirthdayTemplate =
    "Feliz aniversário, {first_name}! 🎉 Muitas felicidades nos seus {age} anos. {business}";
// The defaults of an account that chose English.
inline constexpr std::string_view kEnglishReminderTemplate =
    "Hi {first_name}! A reminder of your {service} appointment on {weekday}, {date} at {time}. "
    "{business}";
inline constexpr std::string_view kEnglishBirthdayTemplate =
    "Happy birthday, {first_name}! 🎉 Wishing you all the best on turning {age}. {business}";

// The longest template an account may keep, in bytes.
inline constexpr std::size_t kMaxTemplateBytes = 1000;

struct AccountSettings {
    std::string timeZone;     // a zone the system knows: the account's, else the server's
    std::string countryCode;  // digits, prefixed to national phone numbers
    std::string reminderTemplate;
    std::string birthdayTemplate;
    std::string feedToken;  // empty until the account asks for a feed
    // The language of the pages: the account's choice, else English.
    i18n::Language language = i18n::Language::En;
    // The language of the messages to customers and of their placeholders:
    // the account's choice, else Portuguese, as they have always been.
    i18n::Language messageLanguage = i18n::Language::PtBR;
    // Whether the account chose a language (else both above are defaults).
    bool languageChosen = false;
};

// The account's settings, each default where it has chosen none (or chose a
// zone the system no longer knows); fails with the storage error.
db::Result<AccountSettings> loadAccountSettings(db::SettingsStore& store, std::int64_t accountID);

// A country calling code as a form sends it: 1 to 3 digits after an
// optional "+"; the digits, or empty when it is not one.
std::string countryCodeOf(std::string_view text);

}  // namespace crm::handlers
