#pragma once

#include <cstdint>
#include <optional>

namespace crm::db {

// A window of a list: at most `limit` rows (every row when there is none),
// after skipping `offset` rows (0 or more).
struct Page {
    std::optional<std::int64_t> limit;
    std::int64_t offset = 0;
};

}  // namespace crm::db
