#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/db/error.hpp"

namespace crm::db {

class WriteGate;

// One open SQLite connection, closed when destroyed.
class Connection {
public:
    // Opens `path` read-write (creating it), with extended result codes and
    // a 5000 ms busy wait; fails with the engine's error text.
    static std::unique_ptr<Connection> open(const std::string& path, WriteGate& gate, Err& err);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    WriteGate& gate() const { return gate_; }

    // A statement prepared earlier for exactly `sql` and since finished, or
    // null. The caller owns it until it hands it back with keep().
    sqlite3_stmt* takeCached(std::string_view sql);

    // Resets a finished statement and keeps it for the next use of its text.
    void keep(sqlite3_stmt* stmt);

private:
    Connection(sqlite3* db, WriteGate& gate) : db_(db), gate_(gate) {}

    // The system runs a few dozen distinct statement texts; past this many
    // a finished statement is finalized instead.
    static constexpr std::size_t kMaxCached = 64;

    sqlite3* db_;
    WriteGate& gate_;
    std::vector<std::pair<std::string_view, sqlite3_stmt*>> cache_;  // text as sqlite3_sql gives it
};

}  // namespace crm::db
