#pragma once

#include <string>
#include <vector>

#include "internal/db/erasure_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Erasures and removals, each one unit of writes.
class Erasure final : public ErasureStore {
public:
    explicit Erasure(Database& db);

    Err eraseCustomer(std::int64_t accountID, std::int64_t customerID) override;
    Err deleteClient(std::int64_t accountID, std::int64_t clientID) override;
    Err closeAccount(std::int64_t accountID) override;
    Err purgeAccount(std::int64_t accountID) override;
    Result<std::int64_t> purgeClosedAccounts() override;
    Result<std::string> passwordHash(std::int64_t accountID) override;

private:
    Database& db_;
    const std::vector<std::string> deleteClient_;
    const std::vector<std::string> closeAccount_;
    const std::vector<std::string> purgeSlices_;
    const std::vector<std::string> eraseCustomer_;
    const std::string findCustomer_;
    const std::string findClient_;
};

}  // namespace crm::db::sql
