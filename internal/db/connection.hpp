#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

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

private:
    Connection(sqlite3* db, WriteGate& gate) : db_(db), gate_(gate) {}

    sqlite3* db_;
    WriteGate& gate_;
};

}  // namespace crm::db
