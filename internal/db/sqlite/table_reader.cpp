/*
 * Streams a whole table to a callback: it builds one SELECT from the table's description, steps
 * through it on a leased connection and turns each row into cells by the type SQLite reports. The
 * first error, the engine's or the sink's, ends the read.
 */
#include "internal/db/sqlite/table_reader.hpp"

#include <sqlite3.h>

#include <string>

#include "internal/db/sqlite/engine_error.hpp"

namespace crm::db::sqlite {

Err readTable(Database& db, const StoredTable& table, const RowSink& sink) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) sql += ", ";
        sql += table.columns[i].name;
    }
    sql += " FROM " + std::string(table.name);
    // For columns id and name with key id, table t gives "SELECT id, name FROM t ORDER BY id".
    sql += " ORDER BY " + std::string(table.key.empty() ? "rowid" : table.key);

    auto lease = db.acquire();
    if (!lease) return lease.err();
    // Declared after the lease, so the statement is finalized before the lease ends.
    auto stmt = prepare(lease->handle(), sql, {});
    if (!stmt) return stmt.err();
    // One vector serves all rows, so the sink must copy whatever it keeps.
    std::vector<Cell> row(table.columns.size());
    for (;;) {
        const int rc = sqlite3_step(stmt->get());
        if (rc == SQLITE_DONE) return std::nullopt;
        if (rc != SQLITE_ROW) return engineError(rc, lease->handle());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int col = static_cast<int>(i);
            switch (sqlite3_column_type(stmt->get(), col)) {
                case SQLITE_NULL:
                    row[i] = std::monostate{};
                    break;
                case SQLITE_INTEGER:
                    row[i] = static_cast<std::int64_t>(sqlite3_column_int64(stmt->get(), col));
                    break;
                case SQLITE_FLOAT:
                    row[i] = sqlite3_column_double(stmt->get(), col);
                    break;
                default: {
                    const auto* text = sqlite3_column_text(stmt->get(), col);
                    const auto size =
                        static_cast<std::size_t>(sqlite3_column_bytes(stmt->get(), col));
                    row[i] = std::string(reinterpret_cast<const char*>(text), size);
                }
            }
        }
        if (Err err = sink(row)) return err;
    }
}

}  // namespace crm::db::sqlite
