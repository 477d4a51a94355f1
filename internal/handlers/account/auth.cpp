#include "internal/handlers/account/auth.hpp"

#include "internal/auth/password.hpp"
#include "internal/handlers/common/record_page.hpp"
#include "internal/handlers/common/session.hpp"
#include "internal/i18n/language.hpp"
#include "internal/templates/document.hpp"
#include "internal/web/cookies.hpp"
#include "internal/web/html.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

// A fault of the server is responded to as on every page (503, see
// respondStorageError); any other failure is 500 with `message`.
void respondFailure(web::ResponseWriter& w, const db::Error& err, std::string_view message) {
    if (err.fault == db::Fault::Server) return respondStorageError(w, 500, err);
    web::error(w, 500, message);
}

}  // namespace

void SignupPage(App&, web::ResponseWriter& w, web::Request&) {
    HtmlWriter page;
    templates::openFormDocument(page, "Sign Up");
    page << "<h1>Sign Up</h1>\n"
            "<form method=\"POST\" action=\"/auth/signup\">\n"
            "<input type=\"email\" name=\"email\" placeholder=\"Email\" required>\n"
            "<input type=\"text\" name=\"name\" placeholder=\"Name\" required>\n"
            "<input type=\"password\" name=\"password\" placeholder=\"Password\" required>\n"
            "<button type=\"submit\">Sign Up</button>\n</form>\n"
            "<p>Already have an account? <a href=\"/auth/login\">Login</a></p>\n"
         << templates::kDocumentEnd;
    sendPage(w, page);
}

void Signup(App& app, web::ResponseWriter& w, web::Request& r) {
    const std::string email(r.formValue("email"));
    const std::string name(r.formValue("name"));
    const std::string password(r.formValue("password"));
    if (email.empty() || name.empty() || password.empty()) {
        return web::error(w, 400, "All fields required");
    }
    if (const base::Err refused = passwordRefusal(password)) {
        return web::error(w, 400, refused->text);
    }

    const auto hash = hashPassword(password);
    if (!hash) return web::error(w, 500, "Failed to hash password");

    // The account, its first client and its session are stored together or
    // not at all: an account left without its client could neither sign up
    // again nor find its client list.
    // A browser that asks for Portuguese gets the pages in Portuguese from
    // the start; any other keeps the default, English.
    const auto asked = i18n::preferredLanguage(r.header(web::http::field::accept_language));
    const std::string language =
        asked == i18n::Language::PtBR ? std::string(i18n::tagOf(*asked)) : std::string();

    const db::NewSession session = newSession(0);
    const auto failed = app.store->accounts().signUp({.email = email,
                                                      .name = name,
                                                      .passwordHash = *hash,
                                                      .createdAt = unixNow(),
                                                      .language = language},
                                                     session);
    if (failed) {
        // Only a taken address is the visitor's to fix; anything else is ours.
        if (failed->error.fault == db::Fault::Taken) {
            return web::error(w, 400, "Email already exists");
        }
        switch (failed->step) {
            case db::SignUpStep::Account:
                return respondFailure(w, failed->error, "Failed to create account");
            case db::SignUpStep::Client:
                return respondFailure(w, failed->error, "Failed to create client");
            case db::SignUpStep::Session:
                return respondFailure(w, failed->error, "Failed to create session");
        }
    }
    enterSession(w, r, session.id);
}

void LoginPage(App&, web::ResponseWriter& w, web::Request&) {
    HtmlWriter page;
    templates::openFormDocument(page, "Login");
    page << "<h1>Login</h1>\n"
            "<form method=\"POST\" action=\"/auth/login\">\n"
            "<input type=\"email\" name=\"email\" placeholder=\"Email\" required>\n"
            "<input type=\"password\" name=\"password\" placeholder=\"Password\" required>\n"
            "<button type=\"submit\">Login</button>\n</form>\n"
            "<p>Don't have an account? <a href=\"/auth/signup\">Sign Up</a></p>\n"
         << templates::kDocumentEnd;
    sendPage(w, page);
}

void Login(App& app, web::ResponseWriter& w, web::Request& r) {
    const std::string email(r.formValue("email"));
    const std::string password(r.formValue("password"));

    const auto account = app.store->accounts().credentials(email);
    if (!account) {
        checkPassword(password, kNoAccountHash);
        return web::error(w, 401, "Invalid credentials");
    }
    if (!checkPassword(password, account->passwordHash)) {
        return web::error(w, 401, "Invalid credentials");
    }

    startSession(app, w, r, *account);
}

void Logout(App& app, web::ResponseWriter& w, web::Request& r) {
    db::Err err;
    if (const auto id = r.cookie(kSessionCookie)) {
        err = app.store->sessions().remove(*id);
    }
    // A session that could not be removed stays valid: its cookie stays too,
    // so that the visitor can still end it.
    if (err) return respondFailure(w, *err, "Failed to log out");
    w.header().insert(web::http::field::set_cookie, web::clearCookieHeader(kSessionCookie));
    web::redirect(w, r, "/auth/login");
}

void AccountPage(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;

    const auto account = app.store->accounts().profile(*auth);
    if (!account) return web::error(w, 404, "Account not found");
    const auto& [name, email] = *account;

    HtmlWriter page;
    templates::openPlainDocument(page, "Account");
    page << "<h1>Account Settings</h1>\n<form method=\"POST\" action=\"/auth/account\">\n"
            "<p>Name: <input type=\"text\" name=\"name\" value=\""
         << Text(name)
         << "\"></p>\n"
            "<p>Email: <input type=\"email\" value=\""
         << Text(email)
         << "\" disabled></p>\n"
            "<p>New Password: <input type=\"password\" name=\"password\" "
            "placeholder=\"Leave blank to keep current\"></p>\n"
            "<button type=\"submit\">Update</button>\n</form>\n"
            "<a href=\"/\">Back to Dashboard</a>\n"
         << templates::kDocumentEnd;
    sendPage(w, page);
}

void UpdateAccount(App& app, web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(app, w, r);
    if (!auth) return;

    const std::string name(r.formValue("name"));
    const std::string password(r.formValue("password"));

    // Checked before anything is written, so a refused form changes nothing.
    std::optional<std::string> hash;
    if (!password.empty()) {
        if (const base::Err refused = passwordRefusal(password)) {
            return web::error(w, 400, refused->text);
        }
        auto hashed = hashPassword(password);
        if (!hashed) return web::error(w, 500, "Failed to hash password");
        hash = std::move(*hashed);
    }

    // The name, the password and the end of the other sessions are one
    // unit: a failure part-way leaves the account as it was.
    const std::string current = r.cookie(kSessionCookie).value_or("");
    if (name.empty() && !hash) return web::redirect(w, r, "/auth/account");
    db::AccountChange change;
    if (!name.empty()) change.name = name;
    change.passwordHash = std::move(hash);
    change.keepSession = current;
    const db::Err err = app.store->accounts().update(*auth, change);
    if (err) return respondFailure(w, *err, "Failed to update account");
    web::redirect(w, r, "/auth/account");
}

}  // namespace crm::handlers
