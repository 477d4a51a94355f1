#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/db/result.hpp"
#include "internal/db/sqlite/accounts.hpp"
#include "internal/db/sqlite/agenda.hpp"
#include "internal/db/sqlite/database.hpp"
#include "internal/db/sqlite/erasure.hpp"
#include "internal/db/sqlite/exports.hpp"
#include "internal/db/sqlite/history.hpp"
#include "internal/db/sqlite/record_tables.hpp"
#include "internal/db/sqlite/reports.hpp"
#include "internal/db/sqlite/sessions.hpp"
#include "internal/db/sqlite/settings.hpp"
#include "internal/db/store.hpp"

namespace crm::db::sqlite {

// The store in one SQLite file, through a pool of connections.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::shared_ptr<Database> db);

    AccountStore& accounts() override { return accounts_; }
    SessionStore& sessions() override { return sessions_; }
    ReportStore& reports() override { return reports_; }
    ExportStore& exports() override { return exports_; }
    HistoryStore& history() override { return history_; }
    ErasureStore& erasure() override { return erasure_; }
    SettingsStore& settings() override { return settings_; }
    AgendaStore& agenda() override { return agenda_; }
    std::unique_ptr<ReadScope> readScope() override;
    Err probe() override;
    StoreSizes sizes() const override;
    const WriteStats& writeStats() const override { return db_->writeStats(); }

    Database& database() { return *db_; }

protected:
    RecordEngine& recordEngine() override { return records_; }

private:
    std::shared_ptr<Database> db_;
    Accounts accounts_;
    Sessions sessions_;
    Settings settings_;
    Agenda agenda_;
    RecordTables records_;
    Reports reports_;
    Exports exports_;
    History history_;
    Erasure erasure_;
};

// Bytes a disk must keep free for the -wal file to grow, else probe() fails.
inline constexpr std::uint64_t kMinFreeBytes = 1 << 20;

// Creates the file's directory, opens the file with `options`, creates and
// migrates its schema (Init in schema.hpp) with the report's indexes, and
// returns the store over it.
Result<std::shared_ptr<SqliteStore>> open(const std::string& path, OpenOptions options = {});

}  // namespace crm::db::sqlite
