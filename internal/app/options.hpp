#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/app/app.hpp"
#include "internal/db/pool_options.hpp"
#include "internal/templates/layout.hpp"
#include "internal/web/forwarded.hpp"
#include "internal/web/server_limits.hpp"

namespace crm::app {

// What the command line of `crm` (serving) asks for.
struct Options {
    std::string addr = ":8080";
    std::string db = CRM_DEFAULT_DB;
    std::string templates = templates::kDefaultDirectory;
    web::TrustedProxies proxies;
    // Whether commits copy a full -wal into a SQLite file; off under
    // --litestream, which leaves checkpoints to Litestream.
    bool autoCheckpoint = true;
    std::string metricsAddr;
    web::ServerLimits limits;
    // A PostgreSQL server's connections, and the threads that run its
    // pages (0: four a core).
    db::PoolOptions pool;
    std::size_t requestThreads = 0;
    handlers::SignupMode signup = handlers::SignupMode::Open;
    // The instant the agenda takes for now (Unix seconds), at which the
    // failed-login budgets stand still; the wall clock when unset.
    std::optional<std::int64_t> clock;
};

// The help text of every command.
const std::string& usage();

// Parses the command line; writes the help and exits 0 on --help, writes the
// fault and the help to standard error and exits 2 on a malformed one.
Options parseOptions(int argc, char** argv);

}  // namespace crm::app
