#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/db/records.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

struct HistoryAppointment {
    std::int64_t scheduleID = 0;
    std::string date;
    std::string time;
    std::string service;
    std::string status;
};

struct HistoryPayment {
    std::int64_t paymentID = 0;
    std::string date;  // payment_date as typed, or the day it was recorded
    std::int64_t cents = 0;
    bool paid = false;
    std::string method;
};

struct HistoryAnswer {
    std::int64_t answerID = 0;
    std::string text;
    std::int64_t timestamp = 0;
};

struct HistoryQuestion {
    std::int64_t questionID = 0;
    std::string text;
    std::string status;
    std::int64_t timestamp = 0;
    std::vector<HistoryAnswer> answers;  // newest first
};

// Everything about one customer, each list newest first.
struct CustomerHistory {
    Customer customer;
    std::string business;  // the client's name
    std::vector<HistoryAppointment> appointments;
    std::vector<HistoryPayment> payments;
    std::vector<HistoryQuestion> questions;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // The customer `customerID` of the account with all their records; the
    // no-rows error when the customer is not the account's.
    virtual Result<CustomerHistory> history(std::int64_t accountID, std::int64_t customerID) = 0;
};

}  // namespace crm::db
