#include "internal/db/sql/settings.hpp"

#include <utility>

namespace crm::db::sql {

Result<AccountSettings> Settings::settings(std::int64_t accountID) {
    Rows rows = db_.query(
        "SELECT COALESCE(time_zone, ''), COALESCE(country_code, ''), "
        "COALESCE(reminder_template, ''), COALESCE(birthday_template, ''), "
        "COALESCE(feed_token, ''), COALESCE(language, '') FROM account_settings "
        "WHERE account_id = ?",
        accountID);
    AccountSettings s;
    if (!rows.next()) {
        if (rows.err()) return *rows.err();
        return s;
    }
    if (Err err = rows.scan(s.timeZone, s.countryCode, s.reminderTemplate, s.birthdayTemplate,
                            s.feedToken, s.language)) {
        return std::move(*err);
    }
    return s;
}

// Settings are stored only while their account is there: a save that comes
// after the account's closing stores nothing, one that comes before is
// deleted with the account (the closing waits for it where units run side by
// side).
Err Settings::save(std::int64_t accountID, const AccountSettings& s, std::int64_t now) {
    return db_
        .exec(
            "INSERT INTO account_settings (account_id, time_zone, country_code, "
            "reminder_template, birthday_template, language, updated_at) "
            "SELECT account_id, ?, ?, ?, ?, ?, ? FROM accounts WHERE account_id = ?" +
                db_.dialect().keepRows() +
                " ON CONFLICT (account_id) DO UPDATE SET time_zone = excluded.time_zone, "
                "country_code = excluded.country_code, "
                "reminder_template = excluded.reminder_template, "
                "birthday_template = excluded.birthday_template, language = excluded.language, "
                "updated_at = excluded.updated_at",
            s.timeZone, s.countryCode, s.reminderTemplate, s.birthdayTemplate, s.language, now,
            accountID)
        .err();
}

Err Settings::replaceFeedToken(std::int64_t accountID, std::string_view token, std::int64_t now) {
    return db_
        .exec(
            "INSERT INTO account_settings (account_id, feed_token, updated_at) "
            "SELECT account_id, ?, ? FROM accounts WHERE account_id = ?" +
                db_.dialect().keepRows() +
                " ON CONFLICT (account_id) DO UPDATE SET feed_token = excluded.feed_token, "
                "updated_at = excluded.updated_at",
            token, now, accountID)
        .err();
}

Result<std::int64_t> Settings::accountOfFeed(std::string_view token) {
    auto row = db_.queryRow<std::int64_t>(
        "SELECT account_id FROM account_settings WHERE feed_token = ?", token);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

}  // namespace crm::db::sql
