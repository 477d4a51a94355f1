#pragma once

#include <cstdint>
#include <string>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// What a customer's erasure writes in place of their texts.
inline constexpr const char* kErasedText = "[erased]";

// The rows one unit of an account's purge deletes from a table, at most.
inline constexpr std::int64_t kPurgeSlice = 500;

// Removals and erasures, each one unit of writes: all of it or, on any
// failure, nothing; an account's purge in units of a bounded size.
class ErasureStore {
public:
    virtual ~ErasureStore() = default;

    // Names the customer "Erased customer {id}", empties their phone, birth
    // date and Instagram, and writes kErasedText over the texts of their
    // questions and of the answers to them; appointments and payments stay,
    // their online bookings without their notes and private links, and
    // their series and packages, which hold no text of theirs.
    // The no-rows error when the customer is not the account's.
    virtual Err eraseCustomer(std::int64_t accountID, std::int64_t customerID) = 0;

    // Deletes the client and everything it owns: customers, services,
    // appointments, payments, questions and the answers to them, its series,
    // packages and PIX settings. A client of another account is left alone
    // and no error.
    virtual Err deleteClient(std::int64_t accountID, std::int64_t clientID) = 0;

    // Closes the account: deletes its row, its sessions and its settings in
    // one unit, so that from then on nothing of it can be reached (no login,
    // no page, no feed, and no record, client, session or setting can be
    // stored for it any more). What its clients own is left to
    // purgeAccount.
    virtual Err closeAccount(std::int64_t accountID) = 0;

    // Deletes the clients of the closed account `accountID` and all they
    // own, in units of at most kPurgeSlice rows of one table each, so that
    // other accounts' writes never wait for more than one of them. Nothing
    // of it is reachable meanwhile; a purge stopped part-way (a failure, a
    // crash) is finished by the next, or by purgeClosedAccounts.
    virtual Err purgeAccount(std::int64_t accountID) = 0;

    // Purges whatever clients of closed accounts are left, and all they own;
    // returns how many accounts had any.
    virtual Result<std::int64_t> purgeClosedAccounts() = 0;

    // The stored password hash of the account; the no-rows error when none.
    virtual Result<std::string> passwordHash(std::int64_t accountID) = 0;
};

}  // namespace crm::db
