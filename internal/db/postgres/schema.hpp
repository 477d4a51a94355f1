#pragma once

#include <string>

#include "internal/db/postgres/database.hpp"

namespace crm::db::postgres {

// The tables, each created only where it is missing.
extern const std::string kSchema;

// The indexes that scope each page to its account.
extern const std::string kIndexes;

// Creates what is missing of the schema, holding an advisory lock meanwhile
// so that servers starting together do not race; fails with
// "failed to ...: <cause>".
Err migrate(Database& db);

}  // namespace crm::db::postgres
