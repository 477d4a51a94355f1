#include "internal/db/sqlite/sqlite_store.hpp"

#include <utility>

#include "internal/db/sqlite/schema.hpp"

namespace crm::db::sqlite {
namespace {

class ReadTransactionScope final : public ReadScope {
public:
    explicit ReadTransactionScope(Database& db) : reads_(db) {}

private:
    ReadTransaction reads_;
};

}  // namespace

SqliteStore::SqliteStore(std::shared_ptr<Database> db)
    : db_(std::move(db)),
      accounts_(*db_),
      sessions_(*db_),
      settings_(*db_),
      agenda_(*db_),
      records_(*db_),
      reports_(*db_),
      exports_(*db_),
      history_(*db_),
      erasure_(*db_) {}

std::unique_ptr<ReadScope> SqliteStore::readScope() {
    return std::make_unique<ReadTransactionScope>(*db_);
}

Result<std::shared_ptr<SqliteStore>> open(const std::string& path) {
    auto db = Init(path);
    if (!db) return std::move(db).error();
    if (Err err = (*db)->execScript(kReportIndexes)) {
        return Error{"failed to create the report's indexes: " + err->text, err->code, err->fault};
    }
    return std::make_shared<SqliteStore>(std::move(*db));
}

}  // namespace crm::db::sqlite
