#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/db/result.hpp"
#include "internal/db/sql/concerns.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/sql_database.hpp"

namespace crm::db::sqlite {

// The store in one SQLite file, through a pool of connections.
class SqliteStore final : public sql::EngineStore<Database, SqlDatabase, ReadTransaction> {
public:
    using EngineStore::EngineStore;

    Err probe() override;
    StoreSizes sizes() const override;
};

// Bytes a disk must keep free for the -wal file to grow, else probe() fails.
inline constexpr std::uint64_t kMinFreeBytes = 1 << 20;

// Creates the file's directory, opens the file with `options`, creates and
// migrates its schema (Init in schema.hpp) with the report's indexes, and
// returns the store over it.
Result<std::shared_ptr<SqliteStore>> open(const std::string& path, OpenOptions options = {});

}  // namespace crm::db::sqlite
