#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/db/result.hpp"

namespace crm::db {

// The period and scope of a report. Dates are "YYYY-MM-DD"; a payment counts
// on its payment_date when that is a valid date, else on the UTC day of its
// created_at; an appointment on its plan_date; a new customer by its
// created_at within [fromTime, toTime).
struct ReportQuery {
    std::int64_t accountID = 0;
    std::int64_t clientID = 0;  // 0: every client of the account
    std::string from;
    std::string to;
    bool byDay = true;          // money received per day, else per month
    std::int64_t fromTime = 0;  // Unix seconds of the period's first instant
    std::int64_t toTime = 0;    // Unix seconds just past its last
    std::string lapsedBefore;   // "bring them back": last appointment before this day
    // The window of the "still owed" rows read: at most owedLimit of them
    // (negative: every one) from owedOffset on.
    std::int64_t owedOffset = 0;
    std::int64_t owedLimit = -1;
};

// A sum of money in whole cents and the number of payments in it.
struct Amount {
    std::string label;
    std::int64_t cents = 0;
    std::int64_t count = 0;
};

// A payment still unpaid, dated up to the period's last day.
struct Owed {
    std::int64_t paymentID = 0;
    std::string day;
    std::int64_t customerID = 0;
    std::string customer;
    std::string phone;
    std::string client;
    std::int64_t cents = 0;
    bool inPeriod = false;  // dated within the period, not before it
};

// All that is still owed up to the period's last day, and the part of it
// dated within the period.
struct OwedTotals {
    std::int64_t count = 0;
    std::int64_t cents = 0;
    std::int64_t inPeriod = 0;
    std::int64_t inPeriodCents = 0;
};

struct StatusCount {
    std::string status;
    std::int64_t count = 0;
};

// A customer as the report's customer tables list them: `day` is when they
// joined (new customers) or their last appointment (bring them back);
// `cents` and `count` what they paid in the period (the ten who paid most).
struct CustomerLine {
    std::int64_t customerID = 0;
    std::string name;
    std::string phone;
    std::string client;
    std::string day;
    std::int64_t cents = 0;
    std::int64_t count = 0;
};

struct Report {
    std::vector<Amount> received;  // by day or month, in order; days without payments left out
    std::vector<Amount> byMethod;
    std::vector<Amount> byService;
    std::vector<Amount> byClient;
    std::vector<Owed> owed;  // oldest first, the query's window of them
    OwedTotals owedTotals;
    std::vector<StatusCount> statuses;
    std::vector<CustomerLine> newCustomers;
    std::vector<CustomerLine> topCustomers;  // ten at most
    std::vector<CustomerLine> lapsed;        // kLapsedRows at most, latest visit first
    std::int64_t lapsedCount = 0;            // all of them
};

inline constexpr std::int64_t kLapsedRows = 100;

// What the month earned and who owes, missed or left, read in one snapshot.
class ReportStore {
public:
    virtual ~ReportStore() = default;

    // The report of the query's period and scope; fails with the storage's
    // error. The label of payments without an appointment is "No appointment".
    virtual Result<Report> report(const ReportQuery& query) = 0;
};

}  // namespace crm::db
