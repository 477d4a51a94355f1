#pragma once

#include <memory>
#include <shared_mutex>
#include <unordered_map>

#include "internal/db/record_engine.hpp"
#include "internal/db/sql/record_statements.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Every kind's records, through the statement texts the column tables give
// (record_statements.hpp), each built once per table and kept.
class RecordTables final : public RecordEngine {
public:
    explicit RecordTables(Database& db) : db_(db) {}

    Result<std::int64_t> insert(const TableSpec& table, std::span<const Value> values) override;
    Err get(const TableSpec& table, std::int64_t accountID, std::int64_t id,
            const RowReader& read) override;
    // How many rows changed is not looked at: an id outside the account
    // changes nothing and succeeds.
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

}  // namespace crm::db::sql
