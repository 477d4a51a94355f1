#pragma once

#include <string>

#include "internal/db/error.hpp"

namespace crm::db::postgres {

class Connection;

// Each record kind kept per client carries its client's account in an
// account_id column of its own (an answer, its question's client's), kept
// by triggers whoever writes, and each has a list index that starts with
// it: a page of an account's records is then read from that index in
// order, as in a SQLite file, rather than merged from every client's.
// Creates what is missing and, when a trigger was missing, sets every
// row's owner from scratch. Runs under the schema's advisory lock.
Err migrateOwners(Connection& conn);

}  // namespace crm::db::postgres
