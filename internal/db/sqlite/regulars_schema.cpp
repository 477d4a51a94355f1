#include "internal/db/sqlite/regulars_schema.hpp"

namespace crm::db::sqlite {

// Beside the record tables, which stay as they are: an occurrence of a
// series is an ordinary appointment that series_appointments links to its
// series, and a package's sessions are the appointments package_sessions
// links to it. An appointment holds at most one occurrence and one session
// (their primary keys), and a package never has more used than sold (the
// CHECK) nor fewer than none.
const std::string kRegularsSchema = R"(
CREATE TABLE IF NOT EXISTS pix_settings (
    client_id INTEGER PRIMARY KEY,
    pix_key TEXT NOT NULL,
    key_kind TEXT NOT NULL,
    merchant_name TEXT NOT NULL,
    merchant_city TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS series (
    series_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    rule TEXT NOT NULL,
    every_weeks INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS series_client ON series (client_id);
CREATE TABLE IF NOT EXISTS series_appointments (
    schedule_id INTEGER PRIMARY KEY,
    series_id INTEGER NOT NULL,
    occurrence INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS series_appointments_series
    ON series_appointments (series_id, occurrence);
CREATE TABLE IF NOT EXISTS packages (
    package_id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_id INTEGER NOT NULL,
    customer_id INTEGER NOT NULL,
    service_id INTEGER NOT NULL,
    sessions INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    price REAL NOT NULL,
    expires TEXT,
    payment_id INTEGER,
    sold_on TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    CHECK (used >= 0 AND used <= sessions)
);
CREATE INDEX IF NOT EXISTS packages_customer_service
    ON packages (customer_id, service_id, created_at);
CREATE INDEX IF NOT EXISTS packages_client_sold ON packages (client_id, sold_on);
CREATE TABLE IF NOT EXISTS package_sessions (
    schedule_id INTEGER PRIMARY KEY,
    package_id INTEGER NOT NULL,
    used_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS package_sessions_package ON package_sessions (package_id);
)";

}  // namespace crm::db::sqlite
