/*
 * Turns SQL text and a list of values into a statement ready to step, and reads typed values out
 * of its current row. Both prepare() forms bind the arguments before handing out a StmtHandle,
 * whose deleter decides the statement's end: finalized without a keeper, given back to the
 * Connection for reuse with one.
 */
#include "internal/db/sqlite/statement.hpp"

#include <sqlite3.h>

#include <limits>

#include "internal/db/sqlite/connection.hpp"
#include "internal/db/sqlite/engine_error.hpp"

namespace crm::db::sqlite {
namespace {

int bindOne(sqlite3_stmt* s, int index, const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return sqlite3_bind_int64(s, index, *i);
    if (const auto* d = std::get_if<double>(&v)) return sqlite3_bind_double(s, index, *d);
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view's memory may go
    // once binding is done.
    const auto& text = std::get<std::string_view>(v);
    // An empty view may carry a null data pointer, which would bind NULL.
    return sqlite3_bind_text64(s, index, text.data() != nullptr ? text.data() : "",
                               static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

// Must run before the value is read: SQLite leaves the column's type undefined once a read has
// converted it.
Err nullIfNull(sqlite3_stmt* s, int i, std::string_view kind) {
    if (sqlite3_column_type(s, i) != SQLITE_NULL) return std::nullopt;
    const char* name = sqlite3_column_name(s, i);
    return nullScanError(i, name != nullptr ? name : "", kind);
}

}  // namespace

void StmtDeleter::operator()(sqlite3_stmt* s) const {
    if (keeper != nullptr) {
        keeper->keep(s);
    } else {
        sqlite3_finalize(s);
    }
}

namespace {

Err bindAll(sqlite3* conn, sqlite3_stmt* stmt, std::span<const Value> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Parameters count from 1, columns from 0: args[0] goes to parameter 1. An argument beyond
        // the last parameter fails with SQLITE_RANGE.
        const int rc = bindOne(stmt, static_cast<int>(i + 1), args[i]);
        if (rc != SQLITE_OK) return engineError(rc, conn);
    }
    return std::nullopt;
}

}  // namespace

Result<StmtHandle> prepare(sqlite3* conn, std::string_view sql, std::span<const Value> args) {
    sqlite3_stmt* raw = nullptr;
    const int rc =
        sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // Owned before rc is looked at, so each failing return below finalizes it, after the error has
    // been built from the connection.
    StmtHandle stmt(raw);
    if (rc != SQLITE_OK) return engineError(rc, conn);
    if (Err err = bindAll(conn, raw, args)) return std::move(*err);
    return stmt;
}

Result<StmtHandle> prepare(Connection& conn, std::string_view sql, std::span<const Value> args) {
    sqlite3_stmt* raw = conn.takeCached(sql);
    if (raw == nullptr) {
        const int rc = sqlite3_prepare_v3(conn.handle(), sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            return conn.fail(rc);
        }
    }
    // From here a failed bind also hands the statement back to conn rather than finalizing it.
    StmtHandle stmt(raw, StmtDeleter{&conn});
    if (Err err = bindAll(conn.handle(), raw, args)) return std::move(*err);
    return stmt;
}

Err readColumn(sqlite3_stmt* s, int i, std::int64_t& out) {
    if (auto err = nullIfNull(s, i, "int64")) return err;
    out = sqlite3_column_int64(s, i);
    return std::nullopt;
}

Err readColumn(sqlite3_stmt* s, int i, int& out) {
    if (auto err = nullIfNull(s, i, "int")) return err;
    const std::int64_t v = sqlite3_column_int64(s, i);
    // SQLite integers have 64 bits: with a 32-bit int, 2147483648 fails here instead of wrapping
    // to a negative number, and out keeps its old value.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        const char* name = sqlite3_column_name(s, i);
        return plainError("sql: Scan error on column index " + std::to_string(i) + ", name \"" +
                          (name != nullptr ? name : "") +
                          "\": converting driver.Value type int64 (\"" + std::to_string(v) +
                          "\") to a int: value out of range");
    }
    out = static_cast<int>(v);
    return std::nullopt;
}

Err readColumn(sqlite3_stmt* s, int i, double& out) {
    if (auto err = nullIfNull(s, i, "float64")) return err;
    out = sqlite3_column_double(s, i);
    return std::nullopt;
}

Err readColumn(sqlite3_stmt* s, int i, std::string& out) {
    if (auto err = nullIfNull(s, i, "string")) return err;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    // Asked after the text, because that call may convert the value and the size must be that of
    // the UTF-8 form. Copying by size keeps embedded zero bytes.
    const int size = sqlite3_column_bytes(s, i);
    out.assign(text != nullptr ? text : "", static_cast<std::size_t>(size));
    return std::nullopt;
}

}  // namespace crm::db::sqlite
