#include "internal/db/sql/sessions.hpp"

#include <utility>

namespace crm::db::sql {
namespace {

// A password change commits its new hash and ends the other sessions in one
// write: a login that checked the old hash either comes before it, and its
// session is ended with the others, or after, and stores nothing. So does
// a login that comes after the account's closing, which deletes its row.
std::string createSql(const Dialect& d) {
    return "INSERT INTO sessions (session_id, account_id, expires) "
           "SELECT ?, account_id, ? FROM accounts WHERE account_id = ? AND password = ?" +
           d.keepRows() + (d.returning() ? " RETURNING session_id" : "");
}

// Sessions last a day from their login, so the latest to expire are the
// newest; within one second, the order they were made in.
std::string dropOldestSql(const Dialect& d) {
    return "DELETE FROM sessions WHERE account_id = ? AND session_id NOT IN "
           "(SELECT session_id FROM sessions WHERE account_id = ? "
           "ORDER BY expires DESC, " +
           std::string(d.sessionAge()) + " DESC LIMIT ?)";
}

// No index on expires: it would cost every login, while this reads the
// sessions once a minute and stops after `limit` matches.
std::string removeExpiredSql(const Dialect& d) {
    const std::string key(d.sessionKey());
    return d.countDeleted("DELETE FROM sessions WHERE " + key + " IN (SELECT " + key +
                          " FROM sessions WHERE expires <= ? LIMIT ?)");
}

}  // namespace

Err insertSession(Session& tx, const NewSession& session) {
    return tx
        .exec("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)", session.id,
              session.accountID, session.expires)
        .err();
}

Sessions::Sessions(Database& db)
    : db_(db),
      create_(createSql(db.dialect())),
      dropOldest_(dropOldestSql(db.dialect())),
      removeExpired_(removeExpiredSql(db.dialect())) {}

Err Sessions::create(const NewSession& session, std::string_view checkedHash) {
    return db_.write([&](Session& tx) -> Err {
        if (tx.dialect().returning()) {
            const auto inserted = tx.queryRow<std::string>(create_, session.id, session.expires,
                                                           session.accountID, checkedHash);
            if (!inserted) return inserted.err();
        } else {
            const auto inserted =
                tx.exec(create_, session.id, session.expires, session.accountID, checkedHash);
            if (!inserted) return inserted.err();
            if (*inserted == 0) return noRowsError();
        }
        return tx.exec(dropOldest_, session.accountID, session.accountID, kMaxSessionsPerAccount)
            .err();
    });
}

Result<std::int64_t> Sessions::removeExpired(std::int64_t now, std::int64_t limit) {
    if (!db_.dialect().returning()) return db_.exec(removeExpired_, now, limit);
    auto removed = db_.queryRow<std::int64_t>(removeExpired_, now, limit);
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
    return db_.exec("DELETE FROM sessions WHERE session_id = ?", id).err();
}

}  // namespace crm::db::sql
