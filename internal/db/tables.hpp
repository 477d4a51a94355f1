#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/db/error.hpp"

namespace crm::db {

// How a column's values are kept.
enum class StoredType { Integer, Real, Text };

struct StoredColumn {
    std::string_view name;
    StoredType type;
};

// A stored table as every engine has it: its name, its id column (empty for
// sessions, keyed by their text id) and its columns in order.
struct StoredTable {
    std::string_view name;
    std::string_view key;
    std::vector<StoredColumn> columns;
};

// The stored tables, each after the tables its rows refer to.
const std::vector<StoredTable>& storedTables();

// One value of a copied row: NULL, an integer, a real or a text.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;

// Takes one row of a table, its cells in the table's column order.
using RowSink = std::function<Err(const std::vector<Cell>&)>;

// Hands every row of `table` to the sink, in id order.
using TableReader = std::function<Err(const StoredTable& table, const RowSink& sink)>;

}  // namespace crm::db
