#pragma once

// The record operations as calls on one pooled database, for the storage
// tests: each goes through the SQLite engine and the kind's column table
// exactly as the application's store does.
#include <cstdint>
#include <vector>

#include "internal/db/record_store.hpp"
#include "internal/db/records.hpp"
#include "internal/db/sql/records.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/sql_database.hpp"

namespace crm::db::sqlite {

// The record statements over one pooled database, as the store runs them.
struct RecordTables {
    explicit RecordTables(Database& db) : sql(db), engine(sql) {}
    SqlDatabase sql;
    sql::RecordTables engine;
};

// A limit below 0 means no limit, as the list pages spell it.
inline Page pageOf(std::int64_t limit, std::int64_t offset) {
    Page page;
    if (limit >= 0) page.limit = limit;
    page.offset = offset;
    return page;
}

template <class T>
Err Create(T& rec, Database& db) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).create(rec);
}

template <class T>
Result<T> GetByID(Database& db, std::int64_t accountID, std::int64_t id) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).get(accountID, id);
}

template <class T>
Err UpdateByID(Database& db, std::int64_t accountID, std::int64_t id, const T& values) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).update(accountID, id, values);
}

template <class T>
Err DeleteByID(Database& db, std::int64_t accountID, std::int64_t id) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).remove(accountID, id);
}

template <class T>
Err FindInAccount(Database& db, std::int64_t accountID, std::int64_t id) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).findInAccount(accountID, id);
}

template <class T>
Result<std::vector<Listed<T>>> ListOf(Database& db, const ListFilter& filter, std::int64_t limit,
                                      std::int64_t offset) {
    RecordTables tables(db);
    return RecordStore<T>(tables.engine).list(filter, pageOf(limit, offset));
}

inline Err Update(const Client& c, Database& db) {
    return UpdateByID(db, c.AccountID, c.ClientID, c);
}
inline Err Delete(const Client& c, Database& db) {
    return DeleteByID<Client>(db, c.AccountID, c.ClientID);
}
inline Result<Client> GetClientByID(Database& db, std::int64_t accountID, std::int64_t id) {
    return GetByID<Client>(db, accountID, id);
}

inline Result<std::vector<Client>> ListClients(Database& db, std::int64_t accountID,
                                               std::int64_t limit, std::int64_t offset) {
    return ListOf<Client>(db, {.accountID = accountID}, limit, offset);
}
inline Result<std::vector<Customer>> ListCustomers(Database& db, std::int64_t accountID,
                                                   std::int64_t clientID, std::int64_t limit,
                                                   std::int64_t offset) {
    return ListOf<Customer>(db, {.accountID = accountID, .clientID = clientID}, limit, offset);
}
inline Result<std::vector<Service>> ListServices(Database& db, std::int64_t accountID,
                                                 std::int64_t clientID, std::int64_t limit,
                                                 std::int64_t offset) {
    return ListOf<Service>(db, {.accountID = accountID, .clientID = clientID}, limit, offset);
}
inline Result<std::vector<Schedule>> ListSchedules(Database& db, std::int64_t accountID,
                                                   std::int64_t clientID, std::int64_t customerID,
                                                   std::int64_t limit, std::int64_t offset) {
    return ListOf<Schedule>(
        db, {.accountID = accountID, .clientID = clientID, .customerID = customerID}, limit,
        offset);
}
inline Result<std::vector<Payment>> ListPayments(Database& db, std::int64_t accountID,
                                                 std::int64_t clientID, std::int64_t limit,
                                                 std::int64_t offset) {
    return ListOf<Payment>(db, {.accountID = accountID, .clientID = clientID}, limit, offset);
}
inline Result<std::vector<Question>> ListQuestions(Database& db, std::int64_t accountID,
                                                   std::int64_t clientID, std::int64_t limit,
                                                   std::int64_t offset) {
    return ListOf<Question>(db, {.accountID = accountID, .clientID = clientID}, limit, offset);
}
inline Result<std::vector<AnswerWithDetails>> ListAnswersWithDetails(Database& db,
                                                                     std::int64_t accountID,
                                                                     std::int64_t questionID,
                                                                     std::int64_t limit,
                                                                     std::int64_t offset) {
    return ListOf<Answer>(db, {.accountID = accountID, .questionID = questionID}, limit, offset);
}

}  // namespace crm::db::sqlite
