#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "internal/db/record_engine.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/statements.hpp"

namespace crm::db::sqlite {

// Every kind's records in the SQLite file. SQLite spells "no limit" as a
// negative one, so a page without a limit binds -1; new ids are the
// connection's last inserted row id.
class RecordTables final : public RecordEngine {
public:
    explicit RecordTables(Database& db) : db_(db) {}

    Result<std::int64_t> insert(const TableSpec& table, std::span<const Value> values) override;
    Err get(const TableSpec& table, std::int64_t accountID, std::int64_t id,
            const RowReader& read) override;
    Err update(const TableSpec& table, std::int64_t accountID, std::int64_t id,
               std::span<const Value> values) override;
    Err remove(const TableSpec& table, std::int64_t accountID, std::int64_t id) override;
    Err findInAccount(const TableSpec& table, std::int64_t accountID, std::int64_t id) override;
    Result<std::int64_t> clientOf(const TableSpec& table, std::int64_t id) override;
    Err list(const TableSpec& table, const ListFilter& filter, const Page& page,
             const RowReader& each) override;
    Result<std::vector<AnswerWithDetails>> answerDetails(const ListFilter& filter,
                                                         const Page& page) override;

private:
    const TableStatements& statements(const TableSpec& table);

    Database& db_;
    std::shared_mutex mu_;
    std::unordered_map<const TableSpec*, std::unique_ptr<TableStatements>> statements_;
};

}  // namespace crm::db::sqlite
