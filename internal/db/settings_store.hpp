#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// An account's settings as stored; an empty text where the account keeps
// the default (the caller knows the defaults).
struct AccountSettings {
    std::string timeZone;  // an IANA name
    std::string countryCode;
    std::string reminderTemplate;
    std::string birthdayTemplate;
    std::string feedToken;  // the calendar feed's only credential; empty: no feed
    std::string language;   // "en" or "pt-BR"; empty: never chosen
};

// The settings of every account.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The account's settings; every field empty when it has saved none.
    virtual Result<AccountSettings> settings(std::int64_t accountID) = 0;

    // Stores every field of `settings` but the feed token, which stays.
    virtual Err save(std::int64_t accountID, const AccountSettings& settings, std::int64_t now) = 0;

    // Makes `token` the account's only feed token: the one before stops
    // answering with this call.
    virtual Err replaceFeedToken(std::int64_t accountID, std::string_view token,
                                 std::int64_t now) = 0;

    // The account whose feed token is `token`; the no-rows error when none.
    virtual Result<std::int64_t> accountOfFeed(std::string_view token) = 0;
};

}  // namespace crm::db
