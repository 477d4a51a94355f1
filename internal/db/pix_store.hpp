#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A client's PIX settings as stored: the key as a payment code carries it,
// its kind, and the merchant's name and city already folded. An empty key
// where the client has none.
struct PixSettings {
    std::int64_t clientID = 0;
    std::string clientName;
    std::string key;
    std::string keyKind;  // "cpf", "cnpj", "email", "phone" or "random"
    std::string merchantName;
    std::string merchantCity;
};

// A payment with what its PIX code and message need.
struct PixPayment {
    std::int64_t paymentID = 0;
    std::int64_t scheduleID = 0;  // the appointment it pays, 0 when none
    std::int64_t customerID = 0;
    std::string customerName;  // empty when the customer is gone
    std::string customerPhone;
    std::int64_t cents = 0;  // its amount in whole cents; 0 when it has none
    bool paid = false;
    std::string day;    // the day it counts on (payment date, else recorded), may be empty
    PixSettings payee;  // its client's, the key empty when none is set
};

// The PIX settings of each client of an account.
class PixStore {
public:
    virtual ~PixStore() = default;

    // Every client of the account by name (at most `limit`), each with its
    // settings where it has any.
    virtual Result<std::vector<PixSettings>> settings(std::int64_t accountID,
                                                      std::int64_t limit) = 0;

    // Stores `settings` for its client, replacing any before; the no-rows
    // error when the client is not the account's.
    virtual Err save(std::int64_t accountID, const PixSettings& settings, std::int64_t now) = 0;

    // The account's payment `paymentID` with its client's settings; the
    // no-rows error when the account has no such payment.
    virtual Result<PixPayment> payment(std::int64_t accountID, std::int64_t paymentID) = 0;

    // The account's payments not yet paid whose client has a key, of
    // `clientID` only when above 0, each with its client's settings.
    virtual Result<std::vector<PixPayment>> unpaidWithKey(std::int64_t accountID,
                                                          std::int64_t clientID) = 0;

    // The same of the payments tied to the account's appointments (of
    // `clientID` when above 0) dated from `first` to `last`.
    virtual Result<std::vector<PixPayment>> unpaidOfAppointments(std::int64_t accountID,
                                                                 std::int64_t clientID,
                                                                 std::string_view first,
                                                                 std::string_view last) = 0;
};

}  // namespace crm::db
