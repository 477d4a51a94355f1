#pragma once

#include "internal/db/erasure_store.hpp"
#include "internal/db/postgres/database.hpp"

namespace crm::db::postgres {

// Erasures and removals in PostgreSQL, each one transaction.
class Erasure final : public ErasureStore {
public:
    explicit Erasure(Database& db) : db_(db) {}

    Err eraseCustomer(std::int64_t accountID, std::int64_t customerID) override;
    Err deleteClient(std::int64_t accountID, std::int64_t clientID) override;
    Err closeAccount(std::int64_t accountID) override;
    Result<std::string> passwordHash(std::int64_t accountID) override;

private:
    Database& db_;
};

}  // namespace crm::db::postgres
