#pragma once

#include "internal/db/error.hpp"

struct sqlite3;

namespace crm::db::sqlite {

// The text of an engine failure: "description: message (code)", with the
// message left out when it repeats the description, and " (SQLITE_BUSY)"
// after a plain busy code; classified by its code (see faultOf).
Error engineError(int rc, sqlite3* conn);

// The class of an engine result code: a repeated unique value is Taken, any
// other constraint (a trigger's RAISE too) and a value the engine cannot
// store are Refused, and the states of the file, the disk and the locks
// are the Server's; anything else (an SQL error) is None.
Fault faultOf(int rc);

}  // namespace crm::db::sqlite
