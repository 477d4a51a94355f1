#pragma once

#include <string>

namespace crm::db::sqlite {

// The tables of customers booking themselves (each business's booking page,
// its services' lengths, the online bookings, what the owner has seen of
// them) and their indexes, each created only where it is missing.
extern const std::string kBookingSchema;

}  // namespace crm::db::sqlite
