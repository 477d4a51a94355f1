#pragma once

#include <cstdint>
#include <optional>

#include "internal/db/database.hpp"
#include "internal/db/list_query.hpp"
#include "internal/db/records.hpp"

namespace crm::db {

// Errors from every function here are the storage layer's values, passed on
// unchanged. Filters (accountID, clientID, customerID, questionID) of 0 or
// less drop their condition; limit and offset go to the engine as given, so a
// negative limit means no limit and a negative offset counts as 0.

// 1 for true, 0 for false: how booleans are stored.
inline std::int64_t boolToInt(bool b) { return b ? 1 : 0; }

// Each Create inserts every column but the id and writes the new id back into
// the record; on failure the record is unchanged.
Err Create(Client& c, Database& db);
Err Create(Customer& c, Database& db);
Err Create(Service& s, Database& db);
Err Create(Schedule& s, Database& db);
Err Create(Payment& p, Database& db);
Err Create(Question& q, Database& db);
Err Create(Answer& a, Database& db);

// Writes the five texts of the client with c.ClientID in account c.AccountID.
// Succeeds without change when no such client exists in that account.
Err Update(const Client& c, Database& db);

// Deletes the client with c.ClientID in account c.AccountID, leaving the rows
// that refer to it. Succeeds without change when there is no such client.
Err Delete(const Client& c, Database& db);

struct ClientResult {
    std::optional<Client> client;
    Err err;
};

// The client `id` of account `accountID`, with NULL texts read as empty;
// fails with "sql: no rows in result set" when there is none.
ClientResult GetClientByID(Database& db, std::int64_t accountID, std::int64_t id);

// The account's clients, newest first.
ListResult<Client> ListClients(Database& db, std::int64_t accountID, std::int64_t limit,
                               std::int64_t offset);

// Customers of the client and account, newest first. Fails as a whole when a
// row holds NULL in phone, birth_date or instagram.
ListResult<Customer> ListCustomers(Database& db, std::int64_t accountID, std::int64_t clientID,
                                   std::int64_t limit, std::int64_t offset);

// Services of the client and account, newest first.
ListResult<Service> ListServices(Database& db, std::int64_t accountID, std::int64_t clientID,
                                 std::int64_t limit, std::int64_t offset);

// Appointments of the account, client and customer, by plan_date as text,
// greatest first (so empty dates come last).
ListResult<Schedule> ListSchedules(Database& db, std::int64_t accountID, std::int64_t clientID,
                                   std::int64_t customerID, std::int64_t limit,
                                   std::int64_t offset);

// Payments of the account and client, newest first; HasPaid is true only for
// a stored 1.
ListResult<Payment> ListPayments(Database& db, std::int64_t accountID, std::int64_t clientID,
                                 std::int64_t limit, std::int64_t offset);

// Questions of the account and client, newest first.
ListResult<Question> ListQuestions(Database& db, std::int64_t accountID, std::int64_t clientID,
                                   std::int64_t limit, std::int64_t offset);

// Answers whose question belongs to a client of the account (always
// required: an accountID of 0 or less lists nothing), optionally of one
// question, newest first. Answers whose question, or its customer or client,
// is gone are left out.
ListResult<AnswerWithDetails> ListAnswersWithDetails(Database& db, std::int64_t accountID,
                                                     std::int64_t questionID, std::int64_t limit,
                                                     std::int64_t offset);

}  // namespace crm::db
