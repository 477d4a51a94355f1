#pragma once

#include <string_view>

#include "internal/db/error.hpp"

struct pg_conn;
struct pg_result;

namespace crm::db::postgres {

// The class of a failure by its SQLSTATE: unique violations are Taken, the
// other refused values Refused, lost connections and exhausted resources
// Server.
Fault faultOf(std::string_view sqlstate);

// The failure `result` reports, or the connection's when there is no result
// (the connection is lost): "ERROR: <message> (SQLSTATE <code>)".
Error engineError(const pg_result* result, const pg_conn* conn);

// A connection that could not be made, as one line.
Error connectError(const pg_conn* conn);

}  // namespace crm::db::postgres
