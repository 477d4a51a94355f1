#include "internal/db/postgres/unavailable.hpp"

namespace crm::db::postgres {

Error unavailable() { return Error{"not available on PostgreSQL yet", 0, Fault::Server}; }

}  // namespace crm::db::postgres
