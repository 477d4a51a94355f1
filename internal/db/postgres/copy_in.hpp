#pragma once

#include <cstdint>
#include <string>

#include "internal/db/result.hpp"
#include "internal/db/tables.hpp"

namespace crm::db::postgres {

// Copies every row `read` gives of each stored table into the database at
// `target`, creating the schema where it is missing: ids as they are, then
// each id sequence moved past the largest id. One transaction: a copy that
// fails or is interrupted leaves the tables empty. Refuses a database whose
// tables already hold rows. Returns the number of rows copied.
Result<std::int64_t> copyIn(const std::string& target, const TableReader& read);

}  // namespace crm::db::postgres
