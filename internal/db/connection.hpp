#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace crm::db {

// Settings of every connection to a file.
struct OpenOptions {
    // Whether a commit that leaves about 1000 pages in the -wal file copies
    // them into the file (SQLite's automatic checkpoint). Off when another
    // process, Litestream, takes care of checkpoints: its documentation asks
    // busy servers to leave them to it, so that no checkpoint of ours moves
    // pages past it before it has copied them.
    bool autoCheckpoint = true;
};

// One open SQLite connection, closed when destroyed.
class Connection {
public:
    // How long a statement that finds the file locked keeps retrying.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};
    // The -wal file is cut back to this size whenever a checkpoint has
    // emptied it; between checkpoints it holds about 1000 pages.
    static constexpr std::int64_t kWalSizeLimit = 16 << 20;

    // Opens `path` read-write (creating it), with extended result codes, a
    // 5000 ms busy wait and the -wal size limit; fails with the engine's
    // error text. Synchronous stays at the engine's default, FULL (a commit
    // that returned survives a power loss): setting it would read the file,
    // which a connection does only once it runs its first statement.
    static Result<std::unique_ptr<Connection>> open(const std::string& path,
                                                    OpenOptions options = {});

    // Public for make_unique; only open() can make the key.
    class Key {
        friend class Connection;
        explicit Key() = default;
    };
    Connection(Key, sqlite3* db) : db_(db) {}

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // A statement prepared earlier for exactly `sql` and since finished, or
    // null. The caller owns it until it hands it back with keep().
    sqlite3_stmt* takeCached(std::string_view sql);

    // Resets a finished statement and keeps it for the next use of its text.
    void keep(sqlite3_stmt* stmt);

private:
    // SQLite busy handler: `attempt` counts from 0 for one wait. Returns
    // nonzero to retry, 0 to give up with the busy error.
    static int onBusy(void* conn, int attempt);

    // The system runs a few dozen distinct statement texts; past this many
    // a finished statement is finalized instead.
    static constexpr std::size_t kMaxCached = 64;

    sqlite3* db_;
    std::chrono::steady_clock::time_point busySince_;
    std::vector<std::pair<std::string_view, sqlite3_stmt*>> cache_;  // text as sqlite3_sql gives it
};

}  // namespace crm::db
