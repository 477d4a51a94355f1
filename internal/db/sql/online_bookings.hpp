#pragma once

#include <string>

#include "internal/db/online_booking_store.hpp"
#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Booking pages, service lengths and online bookings over their tables
// (booking_settings, service_booking, online_bookings, agenda_seen). The
// pages' statements are in online_booking_pages.cpp, the bookings' in
// online_bookings.cpp.
class OnlineBookings final : public OnlineBookingStore {
public:
    explicit OnlineBookings(Database& db);

    Result<BookingPage> page(std::int64_t accountID, std::int64_t clientID) override;
    Result<BookingPage> published(std::string_view slug) override;
    Err save(std::int64_t accountID, const BookingPage& page,
             const std::vector<ServiceBookingChoice>& services, std::int64_t now) override;
    Result<std::vector<BookingService>> services(std::int64_t clientID,
                                                 std::int64_t limit) override;
    Result<BookingService> service(std::int64_t clientID, std::int64_t serviceID) override;
    Result<std::vector<BusyTime>> day(std::int64_t clientID, std::string_view day,
                                      std::int64_t limit) override;
    Result<BookingResult> book(const OnlineBookingRequest& booking, std::int64_t dayLimit,
                               const StillFree& stillFree) override;
    Result<OnlineBooking> byToken(std::string_view token) override;
    Result<CancelOutcome> cancel(std::string_view token, std::int64_t now,
                                 const MayCancel& mayCancel) override;
    Result<NewBookings> unseen(std::int64_t accountID) override;
    Err markSeen(std::int64_t accountID, std::int64_t upTo) override;

private:
    // The statements that differ by engine, built once.
    struct Statements {
        std::string page;
        std::string published;
        std::string lockClient;
        std::string saveService;
        std::string services;
        std::string service;
        std::string day;
        std::string lockPage;
        std::string pending;
        std::string findCustomer;
        std::string insertCustomer;
        std::string insertSchedule;
        std::string byToken;
        std::string lockToken;
    };
    static Statements pageStatements(const Dialect& d);
    static void addBookingStatements(const Dialect& d, Statements& s);

    Database& db_;
    Statements sql_;
};

}  // namespace crm::db::sql
