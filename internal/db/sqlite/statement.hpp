#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"
#include "internal/db/value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace crm::db::sqlite {

class Connection;

// Finalizes a statement, or hands it back to the connection that keeps it
// for reuse.
struct StmtDeleter {
    Connection* keeper = nullptr;
    void operator()(sqlite3_stmt* s) const;
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Prepares `sql` on `conn` and binds `args` in order; fails with the
// engine's text.
Result<StmtHandle> prepare(sqlite3* conn, std::string_view sql, std::span<const Value> args);

// The same on a pooled connection, reusing the statement it kept from the
// last use of the same text; the handle gives it back when destroyed. The
// connection must outlive the handle.
Result<StmtHandle> prepare(Connection& conn, std::string_view sql, std::span<const Value> args);

// Column readers: a NULL fails with the scan error for the field's kind.
Err readColumn(sqlite3_stmt* s, int i, std::int64_t& out);
Err readColumn(sqlite3_stmt* s, int i, int& out);
Err readColumn(sqlite3_stmt* s, int i, double& out);
Err readColumn(sqlite3_stmt* s, int i, std::string& out);

}  // namespace crm::db::sqlite
