#include "internal/db/postgres/sessions.hpp"

#include <utility>

namespace crm::db::postgres {

Err insertSession(Tx& tx, const NewSession& session) {
    return tx
        .query("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)",
               session.id, session.accountID, session.expires)
        .err();
}

Err Sessions::create(const NewSession& session, std::string_view checkedHash) {
    return db_.write([&](Tx& tx) -> Err {
        // A password change commits its new hash and ends the other sessions
        // in one write: a login that checked the old hash either comes
        // before it, and its session is ended with the others, or after, and
        // stores nothing.
        const auto inserted = tx.queryRow<std::string>(
            "INSERT INTO sessions (session_id, account_id, expires) "
            "SELECT ?, account_id, ? FROM accounts WHERE account_id = ? AND password = ? "
            "RETURNING session_id",
            session.id, session.expires, session.accountID, checkedHash);
        if (!inserted) return inserted.error();
        // Sessions last a day from their login, so the latest to expire are
        // the newest; within one second, the order they were made in.
        return tx
            .query(
                "DELETE FROM sessions WHERE account_id = ? AND session_id NOT IN "
                "(SELECT session_id FROM sessions WHERE account_id = ? "
                "ORDER BY expires DESC, made DESC LIMIT ?)",
                session.accountID, session.accountID, kMaxSessionsPerAccount)
            .err();
    });
}

Result<std::int64_t> Sessions::removeExpired(std::int64_t now, std::int64_t limit) {
    auto removed = db_.queryRow<std::int64_t>(
        "WITH gone AS (DELETE FROM sessions WHERE session_id IN "
        "(SELECT session_id FROM sessions WHERE expires <= ? LIMIT ?) RETURNING 1) "
        "SELECT count(*) FROM gone",
        now, limit);
    if (!removed) return std::move(removed).error();
    return std::get<0>(*removed);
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
