#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A package to sell: a number of sessions of one service, paid up front by
// a payment of its price recorded with it.
struct NewPackage {
    std::int64_t customerID = 0;
    std::int64_t serviceID = 0;
    std::int64_t sessions = 0;
    double price = 0;
    std::string expires;  // the last day it may be used (YYYY-MM-DD), empty when never
    bool hasPaid = false;
    std::string soldOn;  // YYYY-MM-DD, the payment's date
    std::int64_t now = 0;
};

struct Package {
    std::int64_t packageID = 0;
    std::int64_t clientID = 0;
    std::int64_t customerID = 0;
    std::int64_t serviceID = 0;
    std::string serviceName;  // empty when the service is gone
    std::int64_t sessions = 0;
    std::int64_t used = 0;
    std::int64_t priceCents = 0;
    std::string expires;
    std::string soldOn;
    std::int64_t paymentID = 0;
    bool paid = false;  // whether its payment is paid now
};

// What a status change did to the sessions of the appointment's customer.
struct SessionUse {
    std::int64_t usedFrom = 0;    // the package a session was taken from, 0 when none
    std::int64_t returnedTo = 0;  // the package a session went back to, 0 when none
};

// An appointment of the agenda's window that used a session.
struct PackageMark {
    std::int64_t scheduleID = 0;
    std::int64_t packageID = 0;
    std::int64_t used = 0;
    std::int64_t sessions = 0;
};

// The packages of a report's period: sold on a day of it (with the sum of
// their prices) and sessions used by appointments dated in it.
struct PackagePeriod {
    std::int64_t sold = 0;
    std::int64_t soldCents = 0;
    std::int64_t sessionsUsed = 0;
};

// A service a customer's package may be of: one of the customer's business.
struct PackageService {
    std::int64_t serviceID = 0;
    std::string name;
    std::int64_t priceCents = 0;
};

// The text of the error when a package's service is not of its customer's
// business.
inline constexpr std::string_view kServiceOfAnotherClient = "the service is of another business";

// Packages of sessions and the appointments that use them.
class PackageStore {
public:
    virtual ~PackageStore() = default;

    // Records the package and its payment (of its price, for its customer,
    // paid or owed) in one unit; returns the package's id. The no-rows
    // error when the customer is not the account's; kServiceOfAnotherClient
    // when the service is not of the customer's client.
    virtual Result<std::int64_t> sell(std::int64_t accountID, const NewPackage& package) = 0;

    // The services of the customer's business by name, at most `limit`; the
    // no-rows error when the customer is not the account's.
    virtual Result<std::vector<PackageService>> servicesFor(std::int64_t accountID,
                                                            std::int64_t customerID,
                                                            std::int64_t limit) = 0;

    // The customer's packages, oldest first; empty for another account's.
    virtual Result<std::vector<Package>> ofCustomer(std::int64_t accountID,
                                                    std::int64_t customerID) = 0;

    // Sets the appointment's status in one unit with its session: "done"
    // takes one from the oldest package of its customer and service that
    // has one left and has not expired by the appointment's day (`today`
    // for one whose date is no date); none is taken when there is none, and
    // the appointment is owed as usual. Any other status gives back a
    // session it took. A package never goes below none left, nor does an
    // appointment take two. The no-rows error when the account has no
    // appointment of that id.
    virtual Result<SessionUse> setStatus(std::int64_t accountID, std::int64_t scheduleID,
                                         std::string_view status, std::string_view today,
                                         std::int64_t now) = 0;

    // The account's appointments (of `clientID` when above 0) dated from
    // `first` to `last` that used a session.
    virtual Result<std::vector<PackageMark>> marks(std::int64_t accountID, std::int64_t clientID,
                                                   std::string_view first,
                                                   std::string_view last) = 0;

    // The period's packages (of `clientID` when above 0), `from` to `to`
    // (YYYY-MM-DD) inclusive.
    virtual Result<PackagePeriod> period(std::int64_t accountID, std::int64_t clientID,
                                         std::string_view from, std::string_view to) = 0;
};

}  // namespace crm::db
