#include "internal/db/sqlite/sessions.hpp"

#include <array>
#include <utility>

namespace crm::db::sqlite {

Err insertSession(Tx& tx, const NewSession& session) {
    return tx
        .exec("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)", session.id,
              session.accountID, session.expires)
        .err();
}

Err Sessions::create(const NewSession& session, std::string_view checkedHash) {
    return db_.write([&](Tx& tx) -> Err {
        // A password change commits its new hash and ends the other sessions
        // in one write: a login that checked the old hash either comes
        // before it, and its session is ended with the others, or after, and
        // stores nothing.
        const auto inserted = tx.exec(
            "INSERT INTO sessions (session_id, account_id, expires) "
            "SELECT ?, account_id, ? FROM accounts WHERE account_id = ? AND password = ?",
            session.id, session.expires, session.accountID, checkedHash);
        if (!inserted) return inserted.err();
        if (inserted->rowsAffected == 0) return noRowsError();
        // Sessions last a day from their login, so the latest to expire are
        // the newest; rowid breaks ties in the order of insertion.
        return tx
            .exec(
                "DELETE FROM sessions WHERE account_id = ? AND session_id NOT IN "
                "(SELECT session_id FROM sessions WHERE account_id = ? "
                "ORDER BY expires DESC, rowid DESC LIMIT ?)",
                session.accountID, session.accountID, kMaxSessionsPerAccount)
            .err();
    });
}

Result<std::int64_t> Sessions::removeExpired(std::int64_t now, std::int64_t limit) {
    // No index on expires: it would cost every login, while this reads the
    // sessions once a minute and stops after `limit` matches.
    auto removed = db_.exec(
        "DELETE FROM sessions WHERE rowid IN (SELECT rowid FROM sessions WHERE expires <= ? "
        "LIMIT ?)",
        now, limit);
    if (!removed) return std::move(removed).error();
    return removed->rowsAffected;
}

Result<std::int64_t> Sessions::accountOf(std::string_view id, std::int64_t now) {
    const std::array<Value, 2> args{toValue(id), toValue(now)};
    auto row = db_.queryRow<std::int64_t>(
        "SELECT account_id FROM sessions WHERE session_id = ? AND expires > ?", args);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

Err Sessions::remove(std::string_view id) {
    return db_.exec("DELETE FROM sessions WHERE session_id = ?", id).err();
}

}  // namespace crm::db::sqlite
