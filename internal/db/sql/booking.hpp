#pragma once

#include <string>

#include "internal/db/booking_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// New appointments and the payments of the agenda's rows, each kept to the
// account through clients.
class Booking final : public BookingStore {
public:
    explicit Booking(Database& db);

    Result<std::vector<ServiceChoice>> services(std::int64_t accountID,
                                                std::int64_t limit) override;
    Result<Booked> book(const NewBooking& booking, const ClashTest& clashes) override;
    Result<std::int64_t> recordPayment(const NewPayment& payment) override;
    Err undoPayment(std::int64_t accountID, std::int64_t scheduleID, std::int64_t since) override;

private:
    Database& db_;
    std::string services_;
    std::string lockClient_;
    std::string day_;
};

}  // namespace crm::db::sql
