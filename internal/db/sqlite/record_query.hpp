#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "internal/db/result.hpp"
#include "internal/db/sqlite/database.hpp"

namespace crm::db::sqlite {

// What the routines below need of a record kind's `Columns`, besides
// kSelect and read of the lists (list_query.hpp):
//   static constexpr std::string_view kTable, kKey, kScope, kUpdate;
//   static auto updateValues(const Record&);  // array of Value, SET order
// kKey is the id column. kScope is the condition, with one placeholder for
// the account id, that keeps every statement on one record to the caller's
// account: stated once per kind, so no statement can leave it out.

// "<head> WHERE <key> = ? AND <scope>": bound with the id, then the account.
template <class Columns>
std::string oneInAccount(std::string_view head) {
    std::string sql(head);
    sql += " WHERE ";
    sql += Columns::kKey;
    sql += " = ? AND ";
    sql += Columns::kScope;
    return sql;
}

// The record `id` when it lies in account `accountID`; else the no-rows
// error, or the engine's.
template <class Columns>
Result<typename Columns::Record> getRow(Database& db, std::int64_t accountID, std::int64_t id) {
    static const std::string sql = oneInAccount<Columns>(Columns::kSelect);
    Rows rows = db.query(sql, id, accountID);
    if (!rows.next()) return rows.err() ? *rows.err() : noRowsError();
    typename Columns::Record rec;
    if (Err err = Columns::read(rows, rec)) return std::move(*err);
    return rec;
}

// Writes the updatable columns of `rec` into the record `id` when it lies in
// the account. How many rows changed is not looked at: an id outside the
// account changes nothing and succeeds.
template <class Columns>
Err updateRow(Database& db, std::int64_t accountID, std::int64_t id,
              const typename Columns::Record& rec) {
    static const std::string sql = oneInAccount<Columns>(Columns::kUpdate);
    const auto set = Columns::updateValues(rec);
    std::array<Value, std::tuple_size_v<decltype(set)> + 2> values{};
    std::size_t i = 0;
    for (const Value& v : set) values.at(i++) = v;
    values.at(i++) = id;
    values.at(i) = accountID;
    return db.exec(sql, std::span<const Value>(values)).err();
}

// Deletes the record `id` when it lies in the account; nothing else goes
// with it. Succeeds without change when there is no such record.
template <class Columns>
Err deleteRow(Database& db, std::int64_t accountID, std::int64_t id) {
    static const std::string sql =
        oneInAccount<Columns>(std::string("DELETE FROM ") + std::string(Columns::kTable));
    return db.exec(sql, id, accountID).err();
}

// Nothing when the record `id` lies in the account, else the no-rows error
// or the engine's.
template <class Columns>
Err findInAccount(Database& db, std::int64_t accountID, std::int64_t id) {
    static const std::string sql =
        oneInAccount<Columns>(std::string("SELECT ") + std::string(Columns::kKey) + " FROM " +
                              std::string(Columns::kTable));
    const std::array<Value, 2> values{id, accountID};
    return db.queryRow<std::int64_t>(sql, values).err();
}

}  // namespace crm::db::sqlite
