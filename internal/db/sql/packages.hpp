#pragma once

#include <string>

#include "internal/db/package_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Packages in the packages table, the sessions they gave in
// package_sessions, each kept to its account through clients.account_id.
class Packages final : public PackageStore {
public:
    explicit Packages(Database& db);

    Result<std::int64_t> sell(std::int64_t accountID, const NewPackage& package) override;
    Result<std::vector<PackageService>> servicesFor(std::int64_t accountID, std::int64_t customerID,
                                                    std::int64_t limit) override;
    Result<std::vector<Package>> ofCustomer(std::int64_t accountID,
                                            std::int64_t customerID) override;
    Result<SessionUse> setStatus(std::int64_t accountID, std::int64_t scheduleID,
                                 std::string_view status, std::string_view today,
                                 std::int64_t now) override;
    Result<std::vector<PackageMark>> marks(std::int64_t accountID, std::int64_t clientID,
                                           std::string_view first, std::string_view last) override;
    Result<PackagePeriod> period(std::int64_t accountID, std::int64_t clientID,
                                 std::string_view from, std::string_view to) override;

private:
    Database& db_;
    std::string customer_;
    std::string services_;
    std::string insertPayment_;
    std::string insertPackage_;
    std::string ofCustomer_;
    std::string appointment_;
    std::string candidate_;
    std::string marks_;
    std::string sold_;
    std::string used_;
};

}  // namespace crm::db::sql
