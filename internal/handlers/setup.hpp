#pragma once

#include <memory>

#include "internal/db/database.hpp"

namespace crm::handlers {

// The shared database handle, set once at start-up and read by every handler.
extern std::shared_ptr<db::Database> DB;

void SetupHandlers(std::shared_ptr<db::Database> handle);

}  // namespace crm::handlers
