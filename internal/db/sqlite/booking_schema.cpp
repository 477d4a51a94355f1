#include "internal/db/sqlite/booking_schema.hpp"

namespace crm::db::sqlite {

// A page row exists once its owner saves it; its slug (NULL until chosen) is
// the public address and unique in the whole file. A service's booking row
// keeps its length in minutes (0: none) beside the services table, whose
// duration stays the text the owner typed. An online booking is its
// appointment's id, with the private link's token; agenda_seen keeps the
// newest online booking each owner has seen on the agenda.
const std::string kBookingSchema = R"(
CREATE TABLE IF NOT EXISTS booking_settings (
    client_id INTEGER PRIMARY KEY,
    enabled INTEGER NOT NULL DEFAULT 0,
    slug TEXT UNIQUE,
    language TEXT,
    hours_sun TEXT,
    hours_mon TEXT,
    hours_tue TEXT,
    hours_wed TEXT,
    hours_thu TEXT,
    hours_fri TEXT,
    hours_sat TEXT,
    closed_days TEXT,
    lead_minutes INTEGER NOT NULL,
    horizon_days INTEGER NOT NULL,
    step_minutes INTEGER NOT NULL,
    buffer_minutes INTEGER NOT NULL,
    auto_confirm INTEGER NOT NULL,
    cancel_hours INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    FOREIGN KEY (client_id) REFERENCES clients(client_id)
);
CREATE TABLE IF NOT EXISTS service_booking (
    service_id INTEGER PRIMARY KEY,
    client_id INTEGER NOT NULL,
    bookable INTEGER NOT NULL DEFAULT 0,
    minutes INTEGER NOT NULL DEFAULT 0,
    updated_at INTEGER NOT NULL,
    FOREIGN KEY (service_id) REFERENCES services(service_id)
);
CREATE INDEX IF NOT EXISTS service_booking_client ON service_booking (client_id);
CREATE TABLE IF NOT EXISTS online_bookings (
    schedule_id INTEGER PRIMARY KEY,
    client_id INTEGER NOT NULL,
    token TEXT UNIQUE NOT NULL,
    note TEXT,
    created_at INTEGER NOT NULL,
    cancelled_at INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (schedule_id) REFERENCES scheduling(schedule_id)
);
CREATE INDEX IF NOT EXISTS online_bookings_client ON online_bookings (client_id, schedule_id);
CREATE TABLE IF NOT EXISTS agenda_seen (
    account_id INTEGER PRIMARY KEY,
    schedule_id INTEGER NOT NULL,
    FOREIGN KEY (account_id) REFERENCES accounts(account_id)
);
)";

}  // namespace crm::db::sqlite
