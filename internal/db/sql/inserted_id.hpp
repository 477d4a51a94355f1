#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/sql/session.hpp"

namespace crm::db::sql {

// Runs `insert` (one INSERT, of one row or of none) and gives the id the row
// was given in column `key`; the no-rows error when it inserted none.
template <class... A>
Result<std::int64_t> insertedID(Session& tx, const std::string& insert, std::string_view key,
                                const A&... args) {
    const std::array<Value, sizeof...(A)> values{toValue(args)...};
    if (!tx.dialect().returning()) return tx.insert(insert, values);
    return tx.insert(insert + " RETURNING " + std::string(key), values);
}

}  // namespace crm::db::sql
