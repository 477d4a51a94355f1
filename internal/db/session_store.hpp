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

// The sessions of every account.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // Stores the session; fails with the storage error.
    virtual Err create(const NewSession& session) = 0;

    // The account of session `id` while it lasts past `now`; the no-rows
    // error when there is none.
    virtual Result<std::int64_t> accountOf(std::string_view id, std::int64_t now) = 0;

    // Ends session `id`; succeeds when there is none.
    virtual Err remove(std::string_view id) = 0;
};

}  // namespace crm::db
