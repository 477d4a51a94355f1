#pragma once

#include <memory>
#include <string>

#include "internal/db/result.hpp"
#include "internal/db/sqlite/accounts.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/record_tables.hpp"
#include "internal/db/sqlite/sessions.hpp"
#include "internal/db/store.hpp"

namespace crm::db::sqlite {

// The store in one SQLite file, through a pool of connections.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::shared_ptr<Database> db);

    AccountStore& accounts() override { return accounts_; }
    SessionStore& sessions() override { return sessions_; }
    std::unique_ptr<ReadScope> readScope() override;

    Database& database() { return *db_; }

protected:
    RecordEngine& recordEngine() override { return records_; }

private:
    std::shared_ptr<Database> db_;
    Accounts accounts_;
    Sessions sessions_;
    RecordTables records_;
};

// Creates the file's directory, opens the file, creates and migrates its
// schema (Init in schema.hpp), and returns the store over it.
Result<std::shared_ptr<SqliteStore>> open(const std::string& path);

}  // namespace crm::db::sqlite
