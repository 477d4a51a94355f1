#pragma once

#include "internal/db/sql/session.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// How SQLite spells what engines spell differently.
const sql::Dialect& dialect();

// A SQLite database as the engine-neutral statements see it: a statement by
// itself runs as Database runs it (a write as a unit of its own at the
// write gate), and a unit of writes shares the gate's batch.
class SqlDatabase final : public sql::Database {
public:
    explicit SqlDatabase(sqlite::Database& db) : sql::Database(sqlite::dialect()), db_(db) {}

    Err write(const sql::WriteWork& work) override;
    // Copies the -wal file into the file and cuts it to nothing (see
    // Database::dropOldPages).
    void scrub() override { db_.dropOldPages(); }

protected:
    sql::Rows runQuery(std::string_view sql, std::span<const Value> args) override;
    Result<std::int64_t> runExec(std::string_view sql, std::span<const Value> args) override;
    Result<std::int64_t> runInsert(std::string_view sql, std::span<const Value> args) override;

private:
    sqlite::Database& db_;
};

}  // namespace crm::db::sqlite
