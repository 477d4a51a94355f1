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

Err Sessions::create(const NewSession& session) {
    return db_.write([&](Tx& tx) { return insertSession(tx, session); });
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
