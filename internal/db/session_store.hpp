#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/db/error.hpp"
#include "internal/db/result.hpp"

namespace crm::db {

// A login's session: its id (the cookie's value), its account and when it
// ends (Unix seconds).
struct NewSession {
    std::string id;
    std::int64_t accountID = 0;
    std::int64_t expires = 0;
};

// The live sessions an account keeps at most: a login beyond them ends the
// account's oldest.
inline constexpr std::int64_t kMaxSessionsPerAccount = 50;

// The sessions of every account.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // Stores the session of a login that checked its password against
    // `checkedHash`, in one write with that check, and ends the account's
    // oldest sessions beyond kMaxSessionsPerAccount. When the account's hash
    // is no longer `checkedHash` (the password changed while the login
    // hashed), stores nothing and fails with the no-rows error; else fails
    // with the storage error.
    virtual Err create(const NewSession& session, std::string_view checkedHash) = 0;

    // Removes at most `limit` sessions that ended by `now`, as one write;
    // how many it removed.
    virtual Result<std::int64_t> removeExpired(std::int64_t now, std::int64_t limit) = 0;

    // The account of session `id` while it lasts past `now`; the no-rows
    // error when there is none.
    virtual Result<std::int64_t> accountOf(std::string_view id, std::int64_t now) = 0;

    // Ends session `id`; succeeds when there is none.
    virtual Err remove(std::string_view id) = 0;
};

}  // namespace crm::db
