#include "internal/db/sqlite/agenda_schema.hpp"

namespace crm::db::sqlite {

// A settings row exists once an account saves settings or asks for a feed.
// Reminders keep every send: the row shows the last. The payments index lets
// each agenda row find its payments without reading the client's others.
const std::string kAgendaSchema = R"(
CREATE TABLE IF NOT EXISTS account_settings (
    account_id INTEGER PRIMARY KEY,
    time_zone TEXT,
    country_code TEXT,
    reminder_template TEXT,
    birthday_template TEXT,
    feed_token TEXT UNIQUE,
    updated_at INTEGER NOT NULL,
    language TEXT,
    FOREIGN KEY (account_id) REFERENCES accounts(account_id)
);
CREATE TABLE IF NOT EXISTS reminders (
    reminder_id INTEGER PRIMARY KEY AUTOINCREMENT,
    schedule_id INTEGER NOT NULL,
    sent_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS reminders_schedule_sent ON reminders (schedule_id, sent_at);
CREATE INDEX IF NOT EXISTS payments_schedule_paid ON payments (schedule_id, has_paid);
)";

}  // namespace crm::db::sqlite
