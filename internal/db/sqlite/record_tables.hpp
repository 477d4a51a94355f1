#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "internal/db/record_engine.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// The statement texts of one column table, built once.
struct TableStatements {
    std::string select;    // SELECT <columns> FROM <table>
    std::string insert;    // INSERT INTO <table> (<all but the id>) VALUES (?, ...)
    std::string get;       // select, kept to one record of the account
    std::string update;    // UPDATE <table> SET <updatable> = ?, ..., kept likewise
    std::string remove;    // DELETE FROM <table>, kept likewise
    std::string find;      // SELECT <id> FROM <table>, kept likewise
    std::string clientOf;  // SELECT client_id FROM <table> WHERE <id> = ?
    std::string scope;     // the condition that keeps a row to the account, one placeholder
};

// The statements of `table`: "... WHERE <id> = ? AND <scope>" keeps a
// statement to one record of the account, bound with the id, then the
// account. A column that reads NULL as empty is selected through COALESCE.
TableStatements statementsFor(const TableSpec& table);

// The list statement of `table` under the filters of `filter` that apply,
// then "LIMIT ? OFFSET ?"; `values` receives what to bind, in order.
std::string listStatement(const TableSpec& table, const TableStatements& statements,
                          const ListFilter& filter, std::vector<Value>& values);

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
