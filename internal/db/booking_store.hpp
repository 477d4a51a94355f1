#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A service as the new-appointment form offers it.
struct ServiceChoice {
    std::int64_t serviceID = 0;
    std::int64_t clientID = 0;
    std::string name;
    double price = 0;
    std::string duration;
};

// An appointment of a business's day that is not cancelled, as a new one
// is checked against.
struct DayAppointment {
    std::int64_t scheduleID = 0;
    std::string time;
    std::string duration;  // of its service; empty when unknown
    std::string customerName;
    std::string serviceName;
};

// A new appointment, for an existing customer (customerID above 0) or for
// one made with it from a name and a phone.
struct NewBooking {
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;
    std::int64_t customerID = 0;
    std::string newCustomerName;
    std::string newCustomerPhone;
    std::int64_t serviceID = 0;
    std::string planDate;
    std::string time;
    std::string status;
    std::int64_t now = 0;
};

// Which of the day's appointments a new one clashes with.
using ClashTest = std::function<std::vector<DayAppointment>(const std::vector<DayAppointment>&)>;

// What booking did: the new ids, or (nothing stored) the clashes found.
struct Booked {
    std::int64_t scheduleID = 0;
    std::int64_t customerID = 0;
    std::vector<DayAppointment> clashes;
};

// A payment received for an appointment.
struct NewPayment {
    std::int64_t accountID = 0;
    std::int64_t scheduleID = 0;
    std::int64_t cents = 0;
    std::string method;
    std::string day;  // YYYY-MM-DD
    std::int64_t now = 0;
};

// The owner's day: new appointments (and customers) from the agenda, and
// payments taken from its rows.
class BookingStore {
public:
    virtual ~BookingStore() = default;

    // The account's services by business and name, at most `limit`.
    virtual Result<std::vector<ServiceChoice>> services(std::int64_t accountID,
                                                        std::int64_t limit) = 0;

    // Books in one unit. The business's appointments of that day are given
    // to `clashes` (unless it is empty) inside the unit; when it names any,
    // nothing is stored and they are given back. The no-rows error when the
    // business, the customer or the service is not the account's, or the
    // customer or the service is not the business's.
    virtual Result<Booked> book(const NewBooking& booking, const ClashTest& clashes) = 0;

    // Stores a paid payment tied to the appointment, of its business and
    // customer; its id. The no-rows error when the appointment is not the
    // account's.
    virtual Result<std::int64_t> recordPayment(const NewPayment& payment) = 0;

    // Removes the appointment's newest payment recorded at `since` or
    // later; the no-rows error when it has none.
    virtual Err undoPayment(std::int64_t accountID, std::int64_t scheduleID,
                            std::int64_t since) = 0;
};

}  // namespace crm::db
