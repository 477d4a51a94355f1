#include "internal/db/postgres/postgres_store.hpp"

#include <cstdint>
#include <tuple>
#include <utility>

#include "internal/db/postgres/schema.hpp"

namespace crm::db::postgres {

Err PostgresStore::probe() {
    auto read = db_->queryRow<std::int64_t>("SELECT count(*) FROM accounts WHERE account_id = 0");
    if (!read) return plainError("database read failed: " + read.error().text);
    // A write round that asks for a row lock on accounts: a server in
    // recovery, a standby, or a transaction holding the table against
    // writers stops it as it would stop the sign-ups.
    if (Err err = db_->write([](Tx& tx) -> Err {
            auto rows = tx.query(
                "SELECT txid_current(), (SELECT count(*) FROM "
                "(SELECT 1 FROM accounts WHERE account_id = 0 FOR UPDATE) AS locked)");
            if (!rows) return std::move(rows).error();
            return std::nullopt;
        })) {
        return plainError("database write round failed: " + err->text);
    }
    return std::nullopt;
}

StoreSizes PostgresStore::sizes() const {
    // The server's write-ahead log is shared by all its databases and is not
    // this store's to count.
    auto bytes = db_->queryRow<std::int64_t>("SELECT pg_database_size(current_database())");
    if (!bytes || std::get<0>(*bytes) < 0) return {};
    return {.data = static_cast<std::uint64_t>(std::get<0>(*bytes))};
}

Result<std::shared_ptr<PostgresStore>> open(const std::string& target, PoolOptions options) {
    auto db = std::make_shared<Database>(target, options);
    if (Err err = migrate(*db)) return std::move(*err);
    // Serving, no statement waits longer than a request should.
    db->boundAnswers(kAnswerWait);
    return std::make_shared<PostgresStore>(std::move(db));
}

}  // namespace crm::db::postgres
