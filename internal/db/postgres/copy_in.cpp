#include "internal/db/postgres/copy_in.hpp"

#include <fmt/format.h>

#include <vector>

#include "internal/db/postgres/database.hpp"
#include "internal/db/postgres/schema.hpp"

namespace crm::db::postgres {
namespace {

// The cell as a value of a column of `type`; a text in a number column (a
// file may hold one) is refused rather than guessed at.
Result<Value> valueOf(const Cell& cell, const StoredColumn& column) {
    if (std::holds_alternative<std::monostate>(cell)) return Value();
    if (const auto* text = std::get_if<std::string>(&cell)) {
        if (column.type != StoredType::Text) {
            return plainError(fmt::format("column {} holds the text \"{}\"", column.name, *text));
        }
        return Value(std::string_view(*text));
    }
    if (const auto* n = std::get_if<std::int64_t>(&cell)) {
        if (column.type == StoredType::Real) return Value(static_cast<double>(*n));
        if (column.type == StoredType::Text)
            return plainError(fmt::format("column {} holds a number", column.name));
        return Value(*n);
    }
    const double d = std::get<double>(cell);
    if (column.type != StoredType::Real) {
        return plainError(fmt::format("column {} holds the real {}", column.name, d));
    }
    return Value(d);
}

Err copyTable(Session& tx, const StoredTable& table, const TableReader& read,
              std::int64_t& copied) {
    std::string names;
    std::string marks;
    for (const StoredColumn& c : table.columns) {
        names += names.empty() ? "" : ", ";
        names += c.name;
        marks += marks.empty() ? "?" : ", ?";
    }
    const auto held = tx.queryRow<std::int64_t>(
        fmt::format("SELECT count(*) FROM (SELECT 1 FROM {} LIMIT 1) AS t", table.name));
    if (!held) return held.err();
    if (std::get<0>(*held) != 0) {
        return plainError(fmt::format("the target already holds data (table {})", table.name));
    }

    const std::string insert =
        fmt::format("INSERT INTO {} ({}) VALUES ({})", table.name, names, marks);
    std::vector<Value> values(table.columns.size());
    if (Err err = read(table, [&](const std::vector<Cell>& row) -> Err {
            for (std::size_t i = 0; i < values.size(); ++i) {
                auto value = valueOf(row.at(i), table.columns[i]);
                if (!value) {
                    return plainError(fmt::format("{}: {}", table.name, value.error().text));
                }
                values[i] = *value;
            }
            if (auto done = tx.query(insert, std::span<const Value>(values)); !done) {
                return done.err();
            }
            ++copied;
            return std::nullopt;
        })) {
        return err;
    }
    if (table.key.empty()) return std::nullopt;
    // The next id the engine gives is one past the largest copied.
    return tx
        .query(fmt::format("SELECT setval(pg_get_serial_sequence('{0}', '{1}'), "
                           "COALESCE((SELECT max({1}) FROM {0}), 0) + 1, false)",
                           table.name, table.key))
        .err();
}

}  // namespace

Result<std::int64_t> copyIn(const std::string& target, const TableReader& read) {
    Database db(target, 1);
    if (Err err = migrate(db)) return std::move(*err);
    std::int64_t copied = 0;
    const Err err = db.write([&](Tx& tx) -> Err {
        for (const StoredTable& table : storedTables()) {
            if (Err failed = copyTable(tx, table, read, copied)) return failed;
        }
        return std::nullopt;
    });
    if (err) return *err;
    return copied;
}

}  // namespace crm::db::postgres
