#pragma once

#include <memory>
#include <string>

#include "internal/db/result.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// The nine tables, each created only where it is missing.
extern const std::string kSchema;

// The indexes that scope each page to its account, each created only where
// it is missing.
extern const std::string kIndexes;

// The index the report reads a period through: payments by client and the
// day they count on, spelt as the dialect spells that day in the report's
// statements, which is how the engine knows the index serves them, so that
// a month costs the month's rows. Created where missing.
std::string reportIndexes();

// Creates the file's directory, opens the database, creates the schema and
// migrates it; fails with "failed to ...: <cause>".
Result<std::shared_ptr<Database>> Init(const std::string& path, OpenOptions options = {});

// Brings a file made by an earlier version up to date: switches it to WAL,
// adds clients.account_id where it is missing and creates missing indexes.
Err migrate(Database& handle);

}  // namespace crm::db::sqlite
