#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace crm::db {

// A storage failure as a value. `text` is what callers show; `code` is the
// engine's extended result code, or 0 for failures that are not the engine's.
struct Error {
    std::string text;
    int code = 0;
};

// What a storage call that returns no value gives back: nothing on success,
// else the error. Calls that return a value give a Result (result.hpp).
using Err = std::optional<Error>;

inline constexpr std::string_view kNoRowsText = "sql: no rows in result set";

// The text of an engine failure: "description: message (code)", with the
// message left out when it repeats the description, and " (SQLITE_BUSY)"
// after a plain busy code.
Error engineError(int rc, sqlite3* conn);

// A failure detected by this layer and not by the engine.
Error plainError(std::string text);

// Whether the failure is an insert or update that would repeat a value of a
// UNIQUE column.
bool isUniqueViolation(const Error& err);

// "sql: no rows in result set".
Error noRowsError();

// The failure of reading NULL into a field of the given kind
// ("string", "int64", "float64", "int").
Error nullScanError(int index, std::string_view columnName, std::string_view kind);

}  // namespace crm::db
