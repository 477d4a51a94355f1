#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/db/database.hpp"
#include "internal/db/error.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

inline constexpr const char* kSessionCookie = "session";
inline constexpr std::int64_t kSessionSeconds = 86400;

// n characters from a-z, A-Z, 0-9, drawn by a cryptographically secure source.
std::string randomString(std::size_t n);

// "YYYYMMDDhhmmss-" in local time followed by 32 random characters.
std::string generateSessionID();

struct SessionLookup {
    std::int64_t accountID = 0;  // 0 whenever err is set
    db::Err err;
};

// The account of the request's session cookie while its session is valid.
SessionLookup getSession(const web::Request& r);
SessionLookup GetAccountID(const web::Request& r);

struct AuthResult {
    std::int64_t accountID = 0;
    bool ok = false;  // false: the request has been answered with a redirect
};

// The guard of every page behind the login: the caller's account, or a
// redirect to the login page.
AuthResult requireAuth(web::ResponseWriter& w, const web::Request& r);

// Records session `id` of the account, expiring a day from now, as part of
// the unit of writes `tx`.
db::Err storeSession(db::Tx& tx, const std::string& id, std::int64_t accountID);

// Sets the cookie of the stored session `id` and redirects to the dashboard.
void enterSession(web::ResponseWriter& w, const web::Request& r, const std::string& id);

// Records a new session for the account, sets its cookie and redirects to
// the dashboard; answers 500 when the session can't be stored.
void startSession(web::ResponseWriter& w, const web::Request& r, std::int64_t accountID);

// Unix time in whole seconds.
std::int64_t unixNow();

}  // namespace crm::handlers
