#pragma once

#include <cstdint>

#include "internal/db/error.hpp"
#include "internal/db/sql/session.hpp"

// The index the customer search reads: customer_terms holds each
// customer's terms (db/sql/search_terms.hpp) under her account, and
// customer_terms_stale the customers written since their terms were, which
// triggers of both schemas add whatever program writes the customer. The
// search reads both, so a customer is found the moment she is written.
namespace crm::db::sql {

// Writes the terms of customer `customerID` again from her row (none when
// it is gone) and takes her off the stale list, inside the unit `tx`.
Err indexCustomer(Session& tx, std::int64_t customerID);

}  // namespace crm::db::sql
