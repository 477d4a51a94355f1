#include "internal/db/postgres/postgres_store.hpp"

#include <utility>

#include "internal/db/postgres/schema.hpp"

namespace crm::db::postgres {
namespace {

class SnapshotScope final : public ReadScope {
public:
    explicit SnapshotScope(Database& db) : reads_(db) {}

private:
    Database::ReadScope reads_;
};

}  // namespace

PostgresStore::PostgresStore(std::shared_ptr<Database> db)
    : db_(std::move(db)),
      accounts_(*db_),
      sessions_(*db_),
      records_(*db_),
      reports_(*db_),
      exports_(*db_),
      history_(*db_),
      erasure_(*db_) {}

std::unique_ptr<ReadScope> PostgresStore::readScope() {
    return std::make_unique<SnapshotScope>(*db_);
}

Result<std::shared_ptr<PostgresStore>> open(const std::string& target) {
    auto db = std::make_shared<Database>(target, kMaxConnections);
    if (Err err = migrate(*db)) return std::move(*err);
    return std::make_shared<PostgresStore>(std::move(db));
}

}  // namespace crm::db::postgres
