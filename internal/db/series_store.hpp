#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// An appointment as a series starts from it or lists it. Texts the records
// hold as NULL read as empty.
struct SeriesAppointment {
    std::int64_t scheduleID = 0;
    std::int64_t clientID = 0;
    std::string clientName;
    std::int64_t customerID = 0;
    std::string customerName;  // empty when the customer is gone
    std::int64_t serviceID = 0;
    std::string serviceName;  // empty when the service is gone
    std::string duration;
    std::string planDate;
    std::string time;
    std::string status;
    std::int64_t seriesID = 0;    // 0 when it is in no series
    std::int64_t occurrence = 0;  // its place in the series, from 1
};

// An appointment of a client on one of the days a series would take, not
// cancelled.
struct OtherAppointment {
    std::int64_t scheduleID = 0;
    std::string planDate;
    std::string time;
    std::string duration;  // its service's
    std::string customerName;
};

// A series to make from an appointment, which becomes its first occurrence;
// each further one is a new appointment of the same client, customer,
// service and time, pending.
struct NewSeries {
    std::int64_t scheduleID = 0;
    std::string rule;  // "weekly", "monthly_day" or "monthly_weekday"
    std::int64_t everyWeeks = 1;
    std::vector<std::string> days;  // the further occurrences' days (YYYY-MM-DD), in order
    std::int64_t now = 0;
};

// Which occurrences a change reaches, from the one it was asked on.
enum class SeriesScope { One, Following, All };

// A change of occurrences: cancelled, or moved to another time and by a
// number of days. Occurrences already done stay as they are.
struct SeriesChange {
    SeriesScope scope = SeriesScope::One;
    bool cancel = false;
    std::string time;  // the new time; empty keeps each one's
    // The new days of the occurrences reached, by schedule id; the caller
    // works them out from those it read (occurrences()).
    std::vector<std::pair<std::int64_t, std::string>> days;
};

// What a change did.
struct SeriesChanged {
    std::int64_t changed = 0;
    std::int64_t leftDone = 0;  // reached but already done, so left alone
};

// An appointment of the agenda's window that belongs to a series.
struct SeriesMark {
    std::int64_t scheduleID = 0;
    std::int64_t seriesID = 0;
    std::int64_t occurrence = 0;
    std::int64_t occurrences = 0;  // how many the series holds
};

// The text of the error when an appointment already belongs to a series.
inline constexpr std::string_view kAlreadyInSeries = "the appointment is already in a series";

// Series of appointments, each occurrence an ordinary appointment linked to
// its series.
class SeriesStore {
public:
    virtual ~SeriesStore() = default;

    // The account's appointment `scheduleID`, with its series where it is
    // in one; the no-rows error when the account has none of that id.
    virtual Result<SeriesAppointment> appointment(std::int64_t accountID,
                                                  std::int64_t scheduleID) = 0;

    // The client's appointments on any of `days` that are not cancelled,
    // but `except`, by day and time.
    virtual Result<std::vector<OtherAppointment>> onDays(std::int64_t accountID,
                                                         std::int64_t clientID,
                                                         const std::vector<std::string>& days,
                                                         std::int64_t except) = 0;

    // Makes the series in one unit and returns its id: all of its
    // appointments or none. The no-rows error when the appointment is not
    // the account's; kAlreadyInSeries when it is in a series.
    virtual Result<std::int64_t> create(std::int64_t accountID, const NewSeries& series) = 0;

    // The series' occurrences in order; empty when the account has no
    // series of that id.
    virtual Result<std::vector<SeriesAppointment>> occurrences(std::int64_t accountID,
                                                               std::int64_t seriesID) = 0;

    // Applies `change` to the occurrences it reaches from `scheduleID`, in
    // one unit; the no-rows error when that appointment is not the
    // account's or in no series.
    virtual Result<SeriesChanged> change(std::int64_t accountID, std::int64_t scheduleID,
                                         const SeriesChange& change) = 0;

    // The account's appointments (of `clientID` when above 0) dated from
    // `first` to `last` that belong to a series.
    virtual Result<std::vector<SeriesMark>> marks(std::int64_t accountID, std::int64_t clientID,
                                                  std::string_view first,
                                                  std::string_view last) = 0;
};

}  // namespace crm::db
