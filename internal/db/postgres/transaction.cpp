#include "internal/db/postgres/transaction.hpp"

namespace crm::db::postgres {

Transaction::~Transaction() {
    // A failed ROLLBACK leaves the connection out of its idle state, and the
    // pool then closes it rather than lend it again.
    if (open_ && conn_.usable()) conn_.script("ROLLBACK");
}

Err Transaction::begin() {
    // It goes out with the unit's first statement.
    conn_.defer("BEGIN");
    open_ = true;
    return std::nullopt;
}

Err Transaction::commit() {
    open_ = false;
    return conn_.script("COMMIT");
}

}  // namespace crm::db::postgres
