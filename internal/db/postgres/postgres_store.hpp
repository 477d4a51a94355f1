#pragma once

#include <memory>
#include <string>

#include "internal/db/pool_options.hpp"
#include "internal/db/postgres/database.hpp"
#include "internal/db/postgres/sql_database.hpp"
#include "internal/db/result.hpp"
#include "internal/db/sql/concerns.hpp"

namespace crm::db::postgres {

// The store in one PostgreSQL database, through a bounded pool of
// connections. Several servers may share the database: everything they
// share lives in it.
class PostgresStore final : public sql::EngineStore<Database, SqlDatabase, Database::ReadScope> {
public:
    using EngineStore::EngineStore;

    Err probe() override;
    StoreSizes sizes() const override;
};

// Connects to `target` (a libpq connection URI) with the pool `options`
// ask for, creates what is missing of the schema and returns the store;
// fails with "failed to ...: <cause>".
Result<std::shared_ptr<PostgresStore>> open(const std::string& target, PoolOptions options = {});

}  // namespace crm::db::postgres
