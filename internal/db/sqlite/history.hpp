#pragma once

#include "internal/db/history_store.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// A customer's history in SQLite, inside the caller's read transaction when
// it has one.
class History final : public HistoryStore {
public:
    explicit History(Database& db) : db_(db) {}

    Result<CustomerHistory> history(std::int64_t accountID, std::int64_t customerID) override;

private:
    Database& db_;
};

}  // namespace crm::db::sqlite
