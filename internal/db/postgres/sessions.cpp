#include "internal/db/postgres/sessions.hpp"

#include <utility>

namespace crm::db::postgres {

Err insertSession(Tx& tx, const NewSession& session) {
    return tx
        .query("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)",
               session.id, session.accountID, session.expires)
        .err();
}

Err Sessions::create(const NewSession& session) {
    return db_
        .query("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)",
               session.id, session.accountID, session.expires)
        .err();
}

Result<std::int64_t> Sessions::accountOf(std::string_view id, std::int64_t now) {
    auto row = db_.queryRow<std::int64_t>(
        "SELECT account_id FROM sessions WHERE session_id = ? AND expires > ?", id, now);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Err Sessions::remove(std::string_view id) {
    return db_.query("DELETE FROM sessions WHERE session_id = ?", id).err();
}

}  // namespace crm::db::postgres
