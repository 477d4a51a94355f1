#include "internal/handlers/close_account.hpp"

#include "internal/handlers/password.hpp"
#include "internal/handlers/session.hpp"
#include "internal/web/cookies.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

void CloseAccount(DataStores& stores, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth) return;
    const std::string password(r.formValue("password"));

    const auto hash = stores.erasure.passwordHash(*auth);
    if (!hash) return web::error(w, 500, hash.error().text);
    if (!checkPassword(password, *hash)) return web::error(w, 403, "Wrong password");

    if (const auto err = stores.erasure.closeAccount(*auth)) {
        return web::error(w, 500, err->text);
    }
    w.header().insert(web::http::field::set_cookie, web::clearCookieHeader(kSessionCookie));
    web::redirect(w, r, "/auth/signup");
}

}  // namespace crm::handlers
