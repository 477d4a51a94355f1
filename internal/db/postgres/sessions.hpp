#pragma once

#include "internal/db/postgres/database.hpp"
#include "internal/db/session_store.hpp"

namespace crm::db::postgres {

// Records session `session` as part of the unit of writes `tx`.
Err insertSession(Tx& tx, const NewSession& session);

class Sessions final : public SessionStore {
public:
    explicit Sessions(Database& db) : db_(db) {}

    Err create(const NewSession& session, std::string_view checkedHash) override;
    Result<std::int64_t> removeExpired(std::int64_t now, std::int64_t limit) override;
    Result<std::int64_t> accountOf(std::string_view id, std::int64_t now) override;
    Err remove(std::string_view id) override;

private:
    Database& db_;
};

}  // namespace crm::db::postgres
