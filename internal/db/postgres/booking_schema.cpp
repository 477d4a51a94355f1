#include "internal/db/postgres/booking_schema.hpp"

namespace crm::db::postgres {

// As in the file (internal/db/sqlite/booking_schema.cpp): the page per
// client with its unique slug, the services' lengths, the online bookings
// keyed by their appointment, and what each owner has seen of them.
const std::string kBookingSchema = R"(
CREATE TABLE IF NOT EXISTS booking_settings (
    client_id BIGINT PRIMARY KEY,
    enabled BIGINT NOT NULL DEFAULT 0,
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
    lead_minutes BIGINT NOT NULL,
    horizon_days BIGINT NOT NULL,
    step_minutes BIGINT NOT NULL,
    buffer_minutes BIGINT NOT NULL,
    auto_confirm BIGINT NOT NULL,
    cancel_hours BIGINT NOT NULL,
    updated_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS service_booking (
    service_id BIGINT PRIMARY KEY,
    client_id BIGINT NOT NULL,
    bookable BIGINT NOT NULL DEFAULT 0,
    minutes BIGINT NOT NULL DEFAULT 0,
    updated_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS service_booking_client ON service_booking (client_id);
CREATE TABLE IF NOT EXISTS online_bookings (
    schedule_id BIGINT PRIMARY KEY,
    client_id BIGINT NOT NULL,
    token TEXT UNIQUE NOT NULL,
    note TEXT,
    created_at BIGINT NOT NULL,
    cancelled_at BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS online_bookings_client ON online_bookings (client_id, schedule_id);
CREATE TABLE IF NOT EXISTS agenda_seen (
    account_id BIGINT PRIMARY KEY,
    schedule_id BIGINT NOT NULL
);
)";

}  // namespace crm::db::postgres
