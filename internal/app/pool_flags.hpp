#pragma once

#include <optional>
#include <string_view>

#include "internal/app/options.hpp"
#include "internal/base/error.hpp"

namespace crm::app {

// The flags of a PostgreSQL server's pool and request threads, for the help.
inline constexpr std::string_view kPoolUsage =
    "  --pg-connections N  connections to PostgreSQL at most (default 32)\n"
    "  --pg-wait DURATION  wait for a free connection before answering 503 (default 1s)\n"
    "  --pg-threads N      threads that run the pages over PostgreSQL (default: four a\n"
    "                      core)\n"
    "  --pg-write-groups N transactions of grouped writes committing at once, 0 for a\n"
    "                      commit per write (default 0)\n";

// The pool flag `flag` names (with or without "=value"), if it is one.
std::optional<std::string_view> poolFlag(std::string_view flag);

// Sets the pool option named `name` from `value`; the fault, when `value`
// does not fit it.
base::Err setPoolOption(Options& options, std::string_view name, std::string_view value);

}  // namespace crm::app
