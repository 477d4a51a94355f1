#pragma once

#include "internal/db/history_store.hpp"
#include "internal/db/postgres/database.hpp"

namespace crm::db::postgres {

// A customer's history in PostgreSQL, inside the caller's read transaction when
// it has one.
class History final : public HistoryStore {
public:
    explicit History(Database& db) : db_(db) {}

    Result<CustomerHistory> history(std::int64_t accountID, std::int64_t customerID) override;

private:
    Database& db_;
};

}  // namespace crm::db::postgres
