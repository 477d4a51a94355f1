#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "internal/db/record_store.hpp"
#include "internal/db/records.hpp"
#include "internal/db/result.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/list_query.hpp"
#include "internal/db/sqlite/record_query.hpp"

namespace crm::db::sqlite {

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

// One record by its id, for every kind but AnswerWithDetails. Each keeps to
// the account: a client by its account_id, every other kind through its
// client. A record of another account is out of reach as if it did not
// exist; reads then fail with "sql: no rows in result set", and updates and
// deletes change nothing and succeed.

// The record `id` of the account, or the no-rows error.
template <class T>
Result<T> GetByID(Database& db, std::int64_t accountID, std::int64_t id);

// Writes the changeable columns of `values` into the record `id`: a
// client's five texts; a customer's, service's and appointment's every
// column but the id and created_at; a payment's all but schedule_id; a
// question's client, customer, text and status; an answer's question and text.
template <class T>
Err UpdateByID(Database& db, std::int64_t accountID, std::int64_t id, const T& values);

// Deletes the record `id`, leaving the rows that refer to it.
template <class T>
Err DeleteByID(Database& db, std::int64_t accountID, std::int64_t id);

// Nothing when the record `id` lies in the account; else the no-rows error,
// or the engine's.
template <class T>
Err FindInAccount(Database& db, std::int64_t accountID, std::int64_t id);

// The client of record `id` whatever its account, or the no-rows error when
// there is no such record: the answer forms tell a missing question from
// another account's.
template <class T>
Result<std::int64_t> ClientOf(Database& db, std::int64_t id);

// The list of kind T under `filter`, by the kind's own list below.
template <class T>
Result<std::vector<Listed<T>>> List(Database& db, const ListFilter& filter, std::int64_t limit,
                                    std::int64_t offset);

// The client operations by their own names: the record carries its id and
// account. Update writes the five texts.
Err Update(const Client& c, Database& db);
Err Delete(const Client& c, Database& db);

// The client `id` of account `accountID`, with NULL texts read as empty.
Result<Client> GetClientByID(Database& db, std::int64_t accountID, std::int64_t id);

// The account's clients, newest first.
Result<std::vector<Client>> ListClients(Database& db, std::int64_t accountID, std::int64_t limit,
                                        std::int64_t offset);

// Customers of the client and account, newest first. Fails as a whole when a
// row holds NULL in phone, birth_date or instagram.
Result<std::vector<Customer>> ListCustomers(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t limit,
                                            std::int64_t offset);

// Services of the client and account, newest first.
Result<std::vector<Service>> ListServices(Database& db, std::int64_t accountID,
                                          std::int64_t clientID, std::int64_t limit,
                                          std::int64_t offset);

// Appointments of the account, client and customer, by plan_date as text,
// greatest first (so empty dates come last).
Result<std::vector<Schedule>> ListSchedules(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t customerID,
                                            std::int64_t limit, std::int64_t offset);

// Payments of the account and client, newest first; HasPaid is true only for
// a stored 1.
Result<std::vector<Payment>> ListPayments(Database& db, std::int64_t accountID,
                                          std::int64_t clientID, std::int64_t limit,
                                          std::int64_t offset);

// Questions of the account and client, newest first.
Result<std::vector<Question>> ListQuestions(Database& db, std::int64_t accountID,
                                            std::int64_t clientID, std::int64_t limit,
                                            std::int64_t offset);

// Answers whose question belongs to a client of the account (always
// required: an accountID of 0 or less lists nothing), optionally of one
// question, newest first. Answers whose question, or its customer or client,
// is gone are left out.
Result<std::vector<AnswerWithDetails>> ListAnswersWithDetails(Database& db, std::int64_t accountID,
                                                              std::int64_t questionID,
                                                              std::int64_t limit,
                                                              std::int64_t offset);

}  // namespace crm::db::sqlite
