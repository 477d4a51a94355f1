#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// Whether an appointment's payments are paid.
enum class PaymentState { None, Unpaid, Paid };

// One appointment with what the day's work needs of its customer, service
// and client. Texts the records hold as NULL read as empty.
struct Appointment {
    std::int64_t scheduleID = 0;
    std::int64_t clientID = 0;
    std::string clientName;
    std::int64_t customerID = 0;
    std::string customerName;  // empty when the customer is gone
    std::string customerPhone;
    std::string serviceName;  // empty when the service is gone
    std::string duration;
    double price = 0;
    std::string planDate;  // YYYY-MM-DD
    std::string time;
    std::string status;
    PaymentState payment = PaymentState::None;
    std::int64_t remindedAt = 0;  // Unix seconds of the last reminder, 0 when none
    // The newest payment tied to it: what it shows as received and may undo.
    std::int64_t lastPaymentID = 0;  // 0 when none
    double lastPaymentAmount = 0;
    std::string lastPaymentMethod;
    std::int64_t lastPaymentRecordedAt = 0;  // its created_at
    bool lastPaymentPaid = false;
    bool online = false;  // booked by the customer on the business's booking page
};

// A customer whose birthday may fall in a window.
struct BirthdayCustomer {
    std::int64_t customerID = 0;
    std::string name;
    std::string phone;
    std::string birthDate;  // YYYY-MM-DD
    std::string clientName;
};

// The inclusive ranges of "MM-DD" a birthday query looks in (one, or two
// across the new year).
struct MonthDayRange {
    std::string first;
    std::string last;
};

// A client as the agenda's select offers it.
struct ClientChoice {
    std::int64_t clientID = 0;
    std::string name;
};

// The appointments across an account's clients, by day.
class AgendaStore {
public:
    virtual ~AgendaStore() = default;

    // The account's appointments whose plan date is a valid date from
    // `first` to `last` (YYYY-MM-DD, inclusive), of client `clientID` only
    // when it is above 0; by date, those without a time first, then by time
    // and id; at most `limit`.
    virtual Result<std::vector<Appointment>> appointments(std::int64_t accountID,
                                                          std::int64_t clientID,
                                                          std::string_view first,
                                                          std::string_view last,
                                                          std::int64_t limit) = 0;

    // How many of the account's appointments (of `clientID` when above 0)
    // have a plan date that is no valid date.
    virtual Result<std::int64_t> undatedCount(std::int64_t accountID, std::int64_t clientID) = 0;

    // One appointment of the account; the no-rows error when it has none
    // of that id.
    virtual Result<Appointment> appointment(std::int64_t accountID, std::int64_t scheduleID) = 0;

    // Sets the appointment's status and nothing else; the no-rows error when
    // the account has no appointment of that id.
    virtual Err setStatus(std::int64_t accountID, std::int64_t scheduleID,
                          std::string_view status) = 0;

    // Records that a reminder went out at `now`; the no-rows error when the
    // account has no appointment of that id.
    virtual Err recordReminder(std::int64_t accountID, std::int64_t scheduleID,
                               std::int64_t now) = 0;

    // The account's customers (of `clientID` when above 0) whose birth date
    // is a valid date with its "MM-DD" in one of `ranges`, by name; at most
    // `limit`.
    virtual Result<std::vector<BirthdayCustomer>> birthdays(
        std::int64_t accountID, std::int64_t clientID, const std::vector<MonthDayRange>& ranges,
        std::int64_t limit) = 0;

    // The account's clients by name, at most `limit`.
    virtual Result<std::vector<ClientChoice>> clients(std::int64_t accountID,
                                                      std::int64_t limit) = 0;
};

}  // namespace crm::db
