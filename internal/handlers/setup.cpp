#include "internal/handlers/setup.hpp"

namespace crm::handlers {

std::shared_ptr<db::Database> DB;

void SetupHandlers(std::shared_ptr<db::Database> handle) { DB = std::move(handle); }

}  // namespace crm::handlers
