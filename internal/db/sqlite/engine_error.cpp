#include "internal/db/sqlite/engine_error.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace crm::db::sqlite {

Fault faultOf(int rc) {
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return Fault::Taken;
    switch (rc & 0xff) {
        case SQLITE_CONSTRAINT:
        case SQLITE_TOOBIG:
        case SQLITE_MISMATCH:
        case SQLITE_RANGE:
            return Fault::Refused;
        case SQLITE_PERM:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
        case SQLITE_CORRUPT:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PROTOCOL:
        case SQLITE_NOTADB:
            return Fault::Server;
        default:
            return Fault::None;
    }
}

Error engineError(int rc, sqlite3* conn) {
    std::string_view description = sqlite3_errstr(rc & 0xff);
    std::string_view message = conn != nullptr ? sqlite3_errmsg(conn) : description;
    std::string text = description == message
                           ? fmt::format("{} ({})", description, rc)
                           : fmt::format("{}: {} ({})", description, message, rc);
    if (rc == SQLITE_BUSY) text += " (SQLITE_BUSY)";
    return Error{std::move(text), rc, faultOf(rc)};
}

}  // namespace crm::db::sqlite
