#include "internal/handlers/session.hpp"

#include <fmt/format.h>

#include <ctime>

#include "internal/handlers/setup.hpp"
#include "internal/handlers/write_failure.hpp"
#include "internal/web/cookies.hpp"
#include "internal/web/random.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

std::string randomString(std::size_t n) { return web::randomAlphanumeric(n); }

std::string generateSessionID() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}-{}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, randomString(32));
}

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

db::Result<std::int64_t> getSession(const web::Request& r) {
    const auto id = r.cookie(kSessionCookie);
    if (!id) return db::plainError("http: named cookie not present");
    const std::array<db::Value, 2> args{db::toValue(*id), db::toValue(unixNow())};
    auto row = DB->queryRow<std::int64_t>(
        "SELECT account_id FROM sessions WHERE session_id = ? AND expires > ?", args);
    if (!row) return std::move(row).error();
    return std::get<0>(*row);
}

db::Result<std::int64_t> GetAccountID(const web::Request& r) { return getSession(r); }

std::optional<std::int64_t> requireAuth(web::ResponseWriter& w, const web::Request& r) {
    const auto session = getSession(r);
    if (!session) {
        web::redirect(w, r, "/auth/login");
        return std::nullopt;
    }
    return *session;
}

db::Err storeSession(db::Tx& tx, const std::string& id, std::int64_t accountID) {
    const std::int64_t expires = unixNow() + kSessionSeconds;
    return tx
        .exec("INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)", id,
              accountID, expires)
        .err();
}

void enterSession(web::ResponseWriter& w, const web::Request& r, const std::string& id) {
    w.header().insert(web::http::field::set_cookie, web::setCookieHeader(kSessionCookie, id));
    web::redirect(w, r, "/");
}

void startSession(web::ResponseWriter& w, const web::Request& r, std::int64_t accountID) {
    const std::string id = generateSessionID();
    if (const db::Err err =
            DB->write([&](db::Tx& tx) { return storeSession(tx, id, accountID); })) {
        return answerWriteFailure(w, *err, 500, "Failed to create session");
    }
    enterSession(w, r, id);
}

}  // namespace crm::handlers
