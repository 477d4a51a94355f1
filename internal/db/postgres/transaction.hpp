#pragma once

#include "internal/db/error.hpp"
#include "internal/db/postgres/connection.hpp"

namespace crm::db::postgres {

// One transaction on a connection: BEGIN when made, ROLLBACK when destroyed
// unless commit() was called, so that work which fails or throws leaves
// nothing open on a connection that goes back to its pool.
class Transaction {
public:
    explicit Transaction(Connection& conn) : conn_(conn) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Opens the transaction: its BEGIN goes out with the first statement,
    // and fails with it.
    Err begin();

    // Sends COMMIT; after it, whatever its outcome, nothing is rolled back.
    Err commit();

private:
    Connection& conn_;
    bool open_ = false;
};

}  // namespace crm::db::postgres
