#pragma once

#include <string>

#include "internal/db/pix_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// The clients' PIX settings in pix_settings, each kept to its account
// through clients.account_id.
class Pix final : public PixStore {
public:
    explicit Pix(Database& db);

    Result<std::vector<PixSettings>> settings(std::int64_t accountID, std::int64_t limit) override;
    Err save(std::int64_t accountID, const PixSettings& settings, std::int64_t now) override;
    Result<PixPayment> payment(std::int64_t accountID, std::int64_t paymentID) override;
    Result<std::vector<PixPayment>> unpaidWithKey(std::int64_t accountID,
                                                  std::int64_t clientID) override;
    Result<std::vector<PixPayment>> unpaidOfAppointments(std::int64_t accountID,
                                                         std::int64_t clientID,
                                                         std::string_view first,
                                                         std::string_view last) override;

private:
    Database& db_;
    std::string settings_;
    std::string payment_;
    std::string unpaid_;
    std::string unpaidOfAppointments_;
};

}  // namespace crm::db::sql
