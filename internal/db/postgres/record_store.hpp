/*
 * Runs the create, read, update, delete and list statements of a record kind through one class
 * template. ColumnsOf picks the kind's SQL fragments at compile time, oneInAccount and listRows
 * assemble them into statements, and Records binds the values and turns rows into records or
 * errors. Placeholders are filled by position, so values must be added in the order in which their
 * fragments enter the text.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/db/page.hpp"
#include "internal/db/postgres/database.hpp"
#include "internal/db/postgres/kinds.hpp"
#include "internal/db/record_store.hpp"

namespace crm::db::postgres {

// Left undefined, so using Records with a type that has no specialization below fails to compile.
template <class T>
struct ColumnsOf;
template <>
struct ColumnsOf<Client> : ClientColumns {};
template <>
struct ColumnsOf<Customer> : CustomerColumns {};
template <>
struct ColumnsOf<Service> : ServiceColumns {};
template <>
struct ColumnsOf<Schedule> : ScheduleColumns {};
template <>
struct ColumnsOf<Payment> : PaymentColumns {};
template <>
struct ColumnsOf<Question> : QuestionColumns {};
template <>
struct ColumnsOf<Answer> : AnswerColumns {};

// "<head> WHERE <key> = ? AND <scope>": bound with the id, then the account.
template <class Columns>
std::string oneInAccount(std::string_view head) {
    // For a client and the head "DELETE FROM clients" this gives "DELETE FROM clients WHERE
    // client_id = ? AND account_id = ?".
    return std::string(head) + " WHERE " + std::string(Columns::kKey) + " = ? AND " +
           std::string(Columns::kScope);
}

// Runs a list statement: the select text, the conditions that apply, the
// ordering, then the page (no LIMIT clause when the page has no limit).
// Only fixed fragments go into the text; every value is bound.
template <class Columns>
Result<std::vector<typename Columns::Record>> listRows(Database& db, std::vector<Value> values,
                                                       const std::vector<Condition>& conditions,
                                                       const Page& page) {
    std::string sql(Columns::kSelect);
    // Changes to AND after the first condition that is applied, not the first in the vector, so
    // skipped ones leave no stray word behind.
    std::string_view join = Columns::kJoin;
    for (const Condition& c : conditions) {
        if (c.value <= 0) continue;
        sql += join;
        sql += c.sql;
        join = " AND ";
        // Added after any values the caller passed in, which belong to placeholders inside the
        // select text itself.
        values.emplace_back(c.value);
    }
    sql += Columns::kOrder;
    if (page.limit) {
        sql += " LIMIT ?";
        // PostgreSQL rejects a negative LIMIT, so a limit of -1 becomes 0 and gives an empty page.
        values.emplace_back(*page.limit < 0 ? 0 : *page.limit);
    }
    if (page.offset > 0) {
        sql += " OFFSET ?";
        values.emplace_back(page.offset);
    }
    auto rows = db.query(sql, std::span<const Value>(values));
    if (!rows) return std::move(rows).error();
    std::vector<typename Columns::Record> records;
    while (rows->next()) {
        typename Columns::Record rec;
        // One unreadable row fails the whole list; the records gathered so far are dropped.
        if (Err err = Columns::read(*rows, rec)) return std::move(*err);
        records.push_back(std::move(rec));
    }
    return records;
}

// The records of kind T, each statement kept to the caller's account by
// the kind's scope condition.
template <class T>
class Records final : public RecordStore<T> {
    using Columns = ColumnsOf<T>;

public:
    explicit Records(Database& db) : db_(db) {}

    Err create(T& rec) override {
        // Kept in a named variable because the span passed to the query only points at it.
        const auto values = Columns::insertValues(rec);
        auto row =
            readFirstRow<std::int64_t>(db_.query(Columns::kInsert, std::span<const Value>(values)));
        if (!row) return row.err();
        // Reached only when the insert returned a row, so after a failure the caller's record
        // keeps its old id.
        rec.*Columns::kId = std::get<0>(*row);
        return std::nullopt;
    }

    Result<T> get(std::int64_t accountID, std::int64_t id) override {
        // Built on the first call and then reused; each kind T has its own copy.
        static const std::string sql = oneInAccount<Columns>(Columns::kSelect);
        auto rows = db_.query(sql, id, accountID);
        if (!rows) return std::move(rows).error();
        // A missing id and an id of another account end here alike, with the same error.
        if (!rows->next()) return noRowsError();
        T rec;
        if (Err err = Columns::read(*rows, rec)) return std::move(*err);
        return rec;
    }

    // How many rows changed is not looked at: an id outside the account
    // changes nothing and succeeds.
    Err update(std::int64_t accountID, std::int64_t id, const T& values) override {
        static const std::string sql = oneInAccount<Columns>(Columns::kUpdate);
        const auto set = Columns::updateValues(values);
        // Copied to a vector so that the id and the account can follow the SET values, in the
        // order oneInAccount expects.
        std::vector<Value> args(set.begin(), set.end());
        args.emplace_back(id);
        args.emplace_back(accountID);
        return db_.query(sql, std::span<const Value>(args)).err();
    }

    Err remove(std::int64_t accountID, std::int64_t id) override {
        static const std::string sql =
            oneInAccount<Columns>("DELETE FROM " + std::string(Columns::kTable));
        return db_.query(sql, id, accountID).err();
    }

    Err findInAccount(std::int64_t accountID, std::int64_t id) override {
        static const std::string sql = oneInAccount<Columns>(
            "SELECT " + std::string(Columns::kKey) + " FROM " + std::string(Columns::kTable));
        return db_.queryRow<std::int64_t>(sql, id, accountID).err();
    }

    // For the client kind itself the key is client_id, so an existing id comes back unchanged.
    Result<std::int64_t> clientOf(std::int64_t id) override {
        static const std::string sql = "SELECT client_id FROM " + std::string(Columns::kTable) +
                                       " WHERE " + std::string(Columns::kKey) + " = ?";
        auto row = db_.queryRow<std::int64_t>(sql, id);
        if (!row) return std::move(row).error();
        return std::get<0>(*row);
    }

    Result<std::vector<Listed<T>>> list(const ListFilter& filter, const Page& page) override {
        // Must be decided at compile time: AnswerColumns lacks the members listRows needs, so the
        // other branch would not compile for answers.
        if constexpr (std::is_same_v<T, Answer>) {
            return listRows<AnswerDetailColumns>(db_, {Value(filter.accountID)},
                                                 {{"a.question_id = ?", filter.questionID}}, page);
        } else {
            return listRows<Columns>(db_, {}, Columns::conditions(filter), page);
        }
    }

private:
    // Not owned: the database must outlive this object.
    Database& db_;
};

}  // namespace crm::db::postgres
