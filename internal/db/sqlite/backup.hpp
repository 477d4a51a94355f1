#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "internal/db/result.hpp"

namespace crm::db::sqlite {

// What a finished copy holds and how long it took.
struct BackupCopy {
    std::uint64_t bytes = 0;
    std::chrono::milliseconds took{0};
};

// Copies the database at `source`, which may be in use and written by a
// running server, into the single self-contained file `dest`. The copy is
// one consistent state of the file taken through the engine's online backup,
// written to a temporary file beside `dest`, synced, checked with
// integrity_check and only then renamed to `dest`, so `dest` is either the
// whole copy or untouched. Fails with the reason (a missing source, `dest`
// naming the live file, a destination that cannot be written or fills up),
// leaving no temporary file behind.
Result<BackupCopy> backup(const std::string& source, const std::string& dest);

}  // namespace crm::db::sqlite
