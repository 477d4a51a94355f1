#pragma once

#include <string>

namespace crm::db::postgres {

// The tables of customers booking themselves and their indexes, with the
// columns of the SQLite file's, each created only where it is missing.
extern const std::string kBookingSchema;

}  // namespace crm::db::postgres
