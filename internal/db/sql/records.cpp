#include "internal/db/sql/records.hpp"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace crm::db::sql {
const TableStatements& RecordTables::statements(const TableSpec& table) {
    {
        std::shared_lock lock(mu_);
        const auto it = statements_.find(&table);
        if (it != statements_.end()) return *it->second;
    }
    std::unique_lock lock(mu_);
    auto& built = statements_[&table];
    if (!built) built = std::make_unique<TableStatements>(statementsFor(table, db_.dialect()));
    return *built;
}

Result<std::int64_t> RecordTables::insert(const TableSpec& table, std::span<const Value> values) {
    const TableStatements& texts = statements(table);
    std::vector<Value> bound(values.begin(), values.end());
    bound.push_back(values[texts.ownerValue]);
    auto id = db_.insert(texts.insert, std::span<const Value>(bound));
    if (!id && id.error().text == kNoRowsText) return ownerGoneError();
    return id;
}

Err RecordTables::get(const TableSpec& table, std::int64_t accountID, std::int64_t id,
                      const RowReader& read) {
    Rows rows = db_.query(statements(table).get, id, accountID);
    if (!rows.next()) return rows.err() ? rows.err() : noRowsError();
    return read(rows.row());
}

Err RecordTables::update(const TableSpec& table, std::int64_t accountID, std::int64_t id,
                         std::span<const Value> values) {
    std::vector<Value> bound(values.begin(), values.end());
    bound.emplace_back(id);
    bound.emplace_back(accountID);
    return db_.exec(statements(table).update, std::span<const Value>(bound)).err();
}

Err RecordTables::remove(const TableSpec& table, std::int64_t accountID, std::int64_t id) {
    return db_.exec(statements(table).remove, id, accountID).err();
}

Err RecordTables::findInAccount(const TableSpec& table, std::int64_t accountID, std::int64_t id) {
    return db_.queryRow<std::int64_t>(statements(table).find, id, accountID).err();
}

Result<std::int64_t> RecordTables::clientOf(const TableSpec& table, std::int64_t id) {
    auto row = db_.queryRow<std::int64_t>(statements(table).clientOf, id);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Err RecordTables::list(const TableSpec& table, const ListFilter& filter, const Page& page,
                       const RowReader& each) {
    std::vector<Value> values;
    values.reserve(6);
    const std::string sql =
        listStatement(table, statements(table), filter, page, db_.dialect(), values);
    Rows rows = db_.query(sql, std::span<const Value>(values));
    while (rows.next()) {
        if (Err err = each(rows.row())) return err;
    }
    return rows.err();
}

Result<std::vector<AnswerWithDetails>> RecordTables::answerDetails(const ListFilter& filter,
                                                                   const Page& page) {
    std::vector<Value> values;
    values.reserve(5);
    const std::string sql = answerDetailsStatement(filter, page, db_.dialect(), values);
    Rows rows = db_.query(sql, std::span<const Value>(values));
    std::vector<AnswerWithDetails> answers;
    while (rows.next()) {
        AnswerWithDetails& a = answers.emplace_back();
        if (Err err =
                rows.scan(a.AnswerID, a.ClientID, a.QuestionID, a.Answer, a.Timestamp, a.Status,
                          a.CreatedAt, a.ClientName, a.CustomerName, a.QuestionText)) {
            return std::move(*err);
        }
    }
    if (Err err = rows.err()) return std::move(*err);
    return answers;
}

}  // namespace crm::db::sql
