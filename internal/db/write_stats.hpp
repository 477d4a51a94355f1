#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace crm::db {

// What the store's writes have committed so far, for the metrics.
struct WriteStats {
    // Upper bounds of the batch size buckets (units of writes per commit).
    static constexpr std::array<std::uint64_t, 7> kSizes = {1, 2, 4, 8, 16, 32, 64};
    std::array<std::atomic<std::uint64_t>, kSizes.size() + 1> batchSizes{};
    std::atomic<std::uint64_t> units{0};
    std::atomic<std::uint64_t> commitNanos{0};  // BEGIN to the end of COMMIT
};

}  // namespace crm::db
