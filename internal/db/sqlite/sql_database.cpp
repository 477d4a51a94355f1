#include "internal/db/sqlite/sql_database.hpp"

#include <memory>
#include <utility>

namespace crm::db::sqlite {
namespace {

sql::Rows rowsOf(Rows rows) {
    return sql::Rows(std::make_unique<sql::CursorOver<Rows>>(std::move(rows)));
}

Result<std::int64_t> changed(Result<Written> written) {
    if (!written) return std::move(written).error();
    return written->rowsAffected;
}

// The new row's id; the no-rows error when the statement inserted none (an
// INSERT ... SELECT whose condition failed), as RETURNING gives no row.
Result<std::int64_t> inserted(Result<Written> written) {
    if (!written) return std::move(written).error();
    if (written->rowsAffected == 0) return noRowsError();
    return written->lastInsertId;
}

// The statements of one unit of writes, inside its savepoint.
class Unit final : public sql::Session {
public:
    explicit Unit(Tx& tx) : sql::Session(sqlite::dialect()), tx_(tx) {}

protected:
    sql::Rows runQuery(std::string_view sql, std::span<const Value> args) override {
        return rowsOf(tx_.query(sql, args));
    }
    Result<std::int64_t> runExec(std::string_view sql, std::span<const Value> args) override {
        return changed(tx_.exec(sql, args));
    }
    Result<std::int64_t> runInsert(std::string_view sql, std::span<const Value> args) override {
        return inserted(tx_.exec(sql, args));
    }

private:
    Tx& tx_;
};

}  // namespace

Err SqlDatabase::write(const sql::WriteWork& work) {
    return db_.write([&](Tx& tx) {
        Unit unit(tx);
        return work(unit);
    });
}

sql::Rows SqlDatabase::runQuery(std::string_view sql, std::span<const Value> args) {
    return rowsOf(db_.query(sql, args));
}

Result<std::int64_t> SqlDatabase::runExec(std::string_view sql, std::span<const Value> args) {
    return changed(db_.exec(sql, args));
}

Result<std::int64_t> SqlDatabase::runInsert(std::string_view sql, std::span<const Value> args) {
    return inserted(db_.exec(sql, args));
}

}  // namespace crm::db::sqlite
