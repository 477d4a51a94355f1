#pragma once

#include "internal/db/sqlite/database.hpp"
#include "internal/db/tables.hpp"

namespace crm::db::sqlite {

// Hands every row of `table` in the file to `sink`, in id order, each value
// as the file holds it (NULL, integer, real or text).
Err readTable(Database& db, const StoredTable& table, const RowSink& sink);

}  // namespace crm::db::sqlite
