#pragma once

#include <tuple>
#include <utility>

#include "internal/db/postgres/connection.hpp"

namespace crm::db::postgres {

// Reads every row of `rows` as the types F... and hands each to `add`; fails
// with the query's error or the first row that does not read.
template <class... F, class Add>
Err eachRow(Result<Rows> rows, Add add) {
    if (!rows) return rows.err();
    while (rows->next()) {
        std::tuple<F...> row;
        if (Err err = std::apply([&](F&... fields) { return rows->scan(fields...); }, row)) {
            return err;
        }
        std::apply(add, std::move(row));
    }
    return std::nullopt;
}

}  // namespace crm::db::postgres
