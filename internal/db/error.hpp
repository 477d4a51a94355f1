#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace crm::db {

// Whose fault a storage failure is, decided once by the engine that made it
// so that callers answer by the class and never by the engine's codes.
enum class Fault {
    None,     // not an engine fault of these classes (no row, an unreadable column, ...)
    Taken,    // a value that must be unique is already stored
    Refused,  // the request's values were refused (a constraint or a trigger)
    Server,   // the storage cannot serve now (full, I/O, read-only, busy, corrupt, unopenable)
};

// A storage failure as a value. `text` is what callers show; `code` is the
// engine's own code for its logs, or 0 for failures that are not the engine's.
struct Error {
    std::string text;
    int code = 0;
    Fault fault = Fault::None;
};

// What a storage call that returns no value gives back: nothing on success,
// else the error. Calls that return a value give a Result (result.hpp).
using Err = base::ErrOf<Error>;

inline constexpr std::string_view kNoRowsText = "sql: no rows in result set";

// What a record's insert gives when its client (or a client's account) is
// gone by the time it runs: the pages' refusal of a client not found.
inline constexpr std::string_view kOwnerGoneText = "Invalid client";

// A failure detected by this layer and not by the engine.
Error plainError(std::string text);

// "sql: no rows in result set".
Error noRowsError();

// kOwnerGoneText, as a refusal of the request's values.
Error ownerGoneError();

// The failure of reading NULL into a field of the given kind
// ("string", "int64", "float64", "int").
Error nullScanError(int index, std::string_view columnName, std::string_view kind);

}  // namespace crm::db
