#include "internal/handlers/data/close_account.hpp"

#include <string>
#include <utility>

#include "internal/auth/password.hpp"
#include "internal/calendar/account_settings.hpp"
#include "internal/handlers/common/document_reply.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/handlers/data/account_data.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/page.hpp"
#include "internal/web/cookies.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

// The closing form again, with the refusal beside the password; 403, which
// the throttle counts as a wrong password.
void respondWrongPassword(App& app, web::ResponseWriter& w, std::int64_t accountID) {
    const auto settings = loadAccountSettings(app.store->settings(), accountID);
    if (!settings) return web::error(w, 403, "Wrong password");
    const i18n::Messages& t = i18n::messages(settings->language);
    web::HtmlWriter body;
    writeCloseAccountForm(body, settings->language, t("close.wrong_password"));
    sendDocument(
        w, 403,
        templates::page(settings->language, t("close.title"), templates::Section::Settings, body));
}

}  // namespace

void CloseAccount(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;
    const std::string password(r.formValue("password"));

    const auto hash = app.store->erasure().passwordHash(*auth);
    if (!hash) return respondStorageError(w, 500, hash.error());
    if (!checkPassword(password, *hash)) return respondWrongPassword(app, w, *auth);

    if (const auto err = app.store->erasure().closeAccount(*auth)) {
        return respondStorageError(w, 500, *err);
    }
    // The account is gone; what it owned goes in slices, between other
    // accounts' writes. Should that stop part-way, nothing of it can be
    // reached meanwhile, and the sweeper finishes it.
    if (const auto err = app.store->erasure().purgeAccount(*auth)) {
        web::logError("closing account " + std::to_string(*auth) +
                      ": the rest of its data is left to the sweeper: " + err->text);
    }
    w.header().insert(web::http::field::set_cookie, web::clearCookieHeader(kSessionCookie));
    web::redirect(w, r, "/auth/signup");
}

web::Handler closeThrottled(App& app, std::shared_ptr<LoginThrottle> throttle, web::Handler close) {
    return [&app, throttle = std::move(throttle), close = std::move(close)](web::ResponseWriter& w,
                                                                            web::Request& r) {
        const auto account = getSession(app, r);
        if (!account) return close(w, r);
        const std::string key = std::to_string(*account);
        const std::string address = clientKey(r.remoteAddr());
        const auto admission = throttle->admit(key, address, throttle->now());
        if (admission.retryAfter) {
            w.header().set(web::http::field::retry_after,
                           std::to_string(admission.retryAfter->count()));
            return web::error(w, 429, "Too many wrong passwords, try again later");
        }
        close(w, r);
        throttle->settle(key, address, admission, w.status() == 403, throttle->now());
    };
}

}  // namespace crm::handlers
