#include "internal/db/sqlite/connection.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <thread>

#include "internal/db/sqlite/engine_error.hpp"

namespace crm::db::sqlite {

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, bool create,
                                                     OpenOptions options) {
    sqlite3* raw = nullptr;
    // Each connection is used by one thread at a time, so SQLite's own
    // per-connection mutex is not needed.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    auto conn = std::make_unique<Connection>(Key{}, raw);
    if (rc != SQLITE_OK) return engineError(rc, raw);
    sqlite3_extended_result_codes(raw, 1);
    // secure_delete: what a write deletes or overwrites is zeroed in the
    // page (and freed pages in whole), so an erasure leaves no copy in the
    // file, whatever the library's build default.
    const std::string settings = fmt::format(
        "pragma BUSY_TIMEOUT(5000); PRAGMA journal_size_limit={}; PRAGMA mmap_size={}; "
        "PRAGMA secure_delete=ON{}",
        kWalSizeLimit, kMmapSize, options.autoCheckpoint ? "" : "; PRAGMA wal_autocheckpoint=0");
    rc = sqlite3_exec(raw, settings.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return engineError(rc, raw);
    // The engine opens the -wal file at a connection's first read, read-only
    // when its mode forbids writing then, and keeps it so. Reading now ties
    // that to the moment the connection opens, when faulted() sees it too.
    // Should the read fail, the first statement fails the same way and says
    // so where the caller expects it.
    (void)sqlite3_exec(raw, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    // The -wal file stays when this connection is the last to close, so that
    // it is one file for the whole run (see FileWatch).
    int persist = 1;
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    // Same 5000 ms limit as the pragma, in short even steps rather than
    // growing ones.
    sqlite3_busy_handler(raw, &Connection::onBusy, conn.get());
    return conn;
}

Error Connection::fail(int rc) {
    switch (rc & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            faulted_ = true;
            break;
        default:
            break;
    }
    return engineError(rc, db_);
}

bool Connection::faulted() const { return faulted_ || sqlite3_db_readonly(db_, "main") == 1; }

int Connection::onBusy(void* p, int attempt) {
    // In WAL mode only another process's writer, or a log being recovered,
    // holds a lock here: this process's writers take turns at the gate and
    // never make a reader wait.
    static constexpr std::chrono::milliseconds kSlice{1};
    auto* conn = static_cast<Connection*>(p);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) conn->busySince_ = now;
    if (now - conn->busySince_ >= kBusyTimeout) return 0;
    std::this_thread::sleep_for(kSlice);
    return 1;
}

sqlite3_stmt* Connection::takeCached(std::string_view sql) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* stmt = it->second;
            *it = cache_.back();
            cache_.pop_back();
            return stmt;
        }
    }
    return nullptr;
}

void Connection::keep(sqlite3_stmt* stmt) {
    // Resetting ends the statement's part in any read transaction at once.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (cache_.size() >= kMaxCached) {
        sqlite3_finalize(stmt);
        return;
    }
    cache_.emplace_back(std::string_view(sqlite3_sql(stmt)), stmt);
}

Connection::~Connection() {
    for (const auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

}  // namespace crm::db::sqlite
