#include "internal/db/postgres/erasure.hpp"

#include <array>
#include <span>

namespace crm::db::postgres {
namespace {

// Runs `statements` in order inside `tx`, each with the same one argument;
// stops at the first failure.
Err runAll(Tx& tx, std::span<const std::string_view> statements, std::int64_t arg) {
    const std::array<Value, 1> args{toValue(arg)};
    for (const std::string_view sql : statements) {
        if (auto result = tx.query(sql, std::span<const Value>(args)); !result) {
            return result.err();
        }
    }
    return std::nullopt;
}

// Everything a client owns, the answers to its questions first: nothing that
// refers to a row is left once that row has gone. $1 is the client.
constexpr std::array<std::string_view, 8> kDeleteClient{
    "DELETE FROM reminders WHERE schedule_id IN "
    "(SELECT schedule_id FROM scheduling WHERE client_id = $1)",
    "DELETE FROM answers WHERE client_id = $1 "
    "OR question_id IN (SELECT question_id FROM questions WHERE client_id = $1)",
    "DELETE FROM questions WHERE client_id = $1",
    "DELETE FROM payments WHERE client_id = $1",
    "DELETE FROM scheduling WHERE client_id = $1",
    "DELETE FROM services WHERE client_id = $1",
    "DELETE FROM customers WHERE client_id = $1",
    "DELETE FROM clients WHERE client_id = $1",
};

// The same for every client of an account, then its sessions and itself.
// $1 is the account.
#define CRM_CLIENTS_OF "(SELECT client_id FROM clients WHERE account_id = $1)"
constexpr std::array<std::string_view, 11> kCloseAccount{
    "DELETE FROM reminders WHERE schedule_id IN "
    "(SELECT schedule_id FROM scheduling WHERE client_id IN " CRM_CLIENTS_OF ")",
    "DELETE FROM answers WHERE client_id IN " CRM_CLIENTS_OF
    " OR question_id IN (SELECT question_id FROM questions WHERE client_id IN " CRM_CLIENTS_OF ")",
    "DELETE FROM questions WHERE client_id IN " CRM_CLIENTS_OF,
    "DELETE FROM payments WHERE client_id IN " CRM_CLIENTS_OF,
    "DELETE FROM scheduling WHERE client_id IN " CRM_CLIENTS_OF,
    "DELETE FROM services WHERE client_id IN " CRM_CLIENTS_OF,
    "DELETE FROM customers WHERE client_id IN " CRM_CLIENTS_OF,
    "DELETE FROM clients WHERE account_id = $1",
    "DELETE FROM sessions WHERE account_id = $1",
    "DELETE FROM account_settings WHERE account_id = $1",
    "DELETE FROM accounts WHERE account_id = $1",
};
#undef CRM_CLIENTS_OF

// The customer's own texts and those of their questions and the answers to
// them. $1 is the customer.
constexpr std::array<std::string_view, 3> kEraseCustomer{
    "UPDATE customers SET name = 'Erased customer ' || customer_id, phone = '', "
    "birth_date = '', instagram = '' WHERE customer_id = $1",
    "UPDATE questions SET question = '[erased]' WHERE customer_id = $1",
    "UPDATE answers SET answer = '[erased]' "
    "WHERE question_id IN (SELECT question_id FROM questions WHERE customer_id = $1)",
};

}  // namespace

// Each unit first locks the row it starts from: writers of the same rows
// then wait for it, as they would at the file's write gate, so the check
// still holds when the writes run.
Err Erasure::eraseCustomer(std::int64_t accountID, std::int64_t customerID) {
    return db_.write([&](Tx& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(
            "SELECT cu.customer_id FROM customers cu JOIN clients cl "
            "ON cl.client_id = cu.client_id WHERE cu.customer_id = ? AND cl.account_id = ? "
            "FOR UPDATE OF cu",
            customerID, accountID);
        if (!found) return found.err();
        return runAll(tx, kEraseCustomer, customerID);
    });
}

Err Erasure::deleteClient(std::int64_t accountID, std::int64_t clientID) {
    return db_.write([&](Tx& tx) -> Err {
        auto found = tx.queryRow<std::int64_t>(
            "SELECT client_id FROM clients WHERE client_id = ? AND account_id = ? FOR UPDATE",
            clientID, accountID);
        if (!found) return found.error().text == kNoRowsText ? std::nullopt : found.err();
        return runAll(tx, kDeleteClient, clientID);
    });
}

Err Erasure::closeAccount(std::int64_t accountID) {
    return db_.write([&](Tx& tx) -> Err {
        if (auto locked =
                tx.query("SELECT 1 FROM accounts WHERE account_id = ? FOR UPDATE", accountID);
            !locked) {
            return locked.err();
        }
        return runAll(tx, kCloseAccount, accountID);
    });
}

Result<std::string> Erasure::passwordHash(std::int64_t accountID) {
    auto row =
        db_.queryRow<std::string>("SELECT password FROM accounts WHERE account_id = ?", accountID);
    if (!row) return std::move(row).error();
    return std::move(std::get<0>(*row));
}

}  // namespace crm::db::postgres
