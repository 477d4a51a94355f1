#include "internal/handlers/auth.hpp"

#include "internal/handlers/password.hpp"
#include "internal/handlers/record_page.hpp"
#include "internal/handlers/session.hpp"
#include "internal/handlers/setup.hpp"
#include "internal/handlers/write_failure.hpp"
#include "internal/web/cookies.hpp"
#include "internal/web/html.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {
namespace {

using web::HtmlWriter;
using web::Text;

}  // namespace

void SignupPage(web::ResponseWriter& w, web::Request&) {
    HtmlWriter page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
            "<title>Sign Up</title>\n</head>\n<body>\n<h1>Sign Up</h1>\n"
            "<form method=\"POST\" action=\"/auth/signup\">\n"
            "<input type=\"email\" name=\"email\" placeholder=\"Email\" required>\n"
            "<input type=\"text\" name=\"name\" placeholder=\"Name\" required>\n"
            "<input type=\"password\" name=\"password\" placeholder=\"Password\" required>\n"
            "<button type=\"submit\">Sign Up</button>\n</form>\n"
            "<p>Already have an account? <a href=\"/auth/login\">Login</a></p>\n"
            "</body>\n</html>\n";
    sendPage(w, page);
}

void Signup(web::ResponseWriter& w, web::Request& r) {
    const std::string email(r.formValue("email"));
    const std::string name(r.formValue("name"));
    const std::string password(r.formValue("password"));
    if (email.empty() || name.empty() || password.empty()) {
        return web::error(w, 400, "All fields required");
    }
    if (const auto refusal = passwordRefusal(password)) return web::error(w, 400, *refusal);

    const auto hash = hashPassword(password);
    if (!hash) return web::error(w, 500, "Failed to hash password");

    // The account, its first client and its session are stored together or
    // not at all: an account left without its client could neither sign up
    // again nor find its client list.
    const std::string sessionID = generateSessionID();
    std::string_view failure = "Failed to create account";
    int status = 500;
    const db::Err err = DB->write([&](db::Tx& tx) -> db::Err {
        const auto account =
            tx.exec("INSERT INTO accounts (email, name, password, created_at) VALUES (?, ?, ?, ?)",
                    email, name, *hash, unixNow());
        if (!account) {
            // Only a taken address is the visitor's to fix; anything else is ours.
            if (db::isUniqueViolation(account.error())) {
                status = 400;
                failure = "Email already exists";
            }
            return account.err();
        }

        const std::array<db::Value, 1> byEmail{db::toValue(email)};
        const auto created =
            tx.queryRow<std::int64_t>("SELECT account_id FROM accounts WHERE email = ?", byEmail);
        if (!created) return created.err();
        const auto [accountID] = *created;

        const auto client =
            tx.exec("INSERT INTO clients (account_id, name, created_at) VALUES (?, ?, ?)",
                    accountID, name, unixNow());
        if (!client) {
            failure = "Failed to create client";
            return client.err();
        }

        if (auto e = storeSession(tx, sessionID, accountID)) {
            failure = "Failed to create session";
            return e;
        }
        return std::nullopt;
    });
    // A failed commit stored nothing, like a failed account insert.
    if (err) return answerWriteFailure(w, *err, status, failure);
    enterSession(w, r, sessionID);
}

void LoginPage(web::ResponseWriter& w, web::Request&) {
    HtmlWriter page;
    page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
            "<title>Login</title>\n</head>\n<body>\n<h1>Login</h1>\n"
            "<form method=\"POST\" action=\"/auth/login\">\n"
            "<input type=\"email\" name=\"email\" placeholder=\"Email\" required>\n"
            "<input type=\"password\" name=\"password\" placeholder=\"Password\" required>\n"
            "<button type=\"submit\">Login</button>\n</form>\n"
            "<p>Don't have an account? <a href=\"/auth/signup\">Sign Up</a></p>\n"
            "</body>\n</html>\n";
    sendPage(w, page);
}

void Login(web::ResponseWriter& w, web::Request& r) {
    const std::string email(r.formValue("email"));
    const std::string password(r.formValue("password"));

    const std::array<db::Value, 1> byEmail{db::toValue(email)};
    const auto account = DB->queryRow<std::int64_t, std::string>(
        "SELECT account_id, password FROM accounts WHERE email = ?", byEmail);
    if (!account) {
        checkPassword(password, kNoAccountHash);
        return web::error(w, 401, "Invalid credentials");
    }
    const auto& [accountID, hash] = *account;
    if (!checkPassword(password, hash)) return web::error(w, 401, "Invalid credentials");

    startSession(w, r, accountID);
}

void Logout(web::ResponseWriter& w, web::Request& r) {
    db::Err err;
    if (const auto id = r.cookie(kSessionCookie)) {
        err = DB->exec("DELETE FROM sessions WHERE session_id = ?", *id).err();
    }
    // A session that could not be removed stays valid: its cookie stays too,
    // so that the visitor can still end it.
    if (err) return answerWriteFailure(w, *err, 500, "Failed to log out");
    w.header().insert(web::http::field::set_cookie, web::clearCookieHeader(kSessionCookie));
    web::redirect(w, r, "/auth/login");
}

void AccountPage(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth) return;

    const std::array<db::Value, 1> byID{db::toValue(*auth)};
    const auto account = DB->queryRow<std::string, std::string>(
        "SELECT name, email FROM accounts WHERE account_id = ?", byID);
    if (!account) return web::error(w, 404, "Account not found");
    const auto& [name, email] = *account;

    HtmlWriter page;
    page << "<!DOCTYPE html>\n<html>\n<head><title>Account</title></head>\n<body>\n"
            "<h1>Account Settings</h1>\n<form method=\"POST\" action=\"/auth/account\">\n"
            "<p>Name: <input type=\"text\" name=\"name\" value=\""
         << Text(name)
         << "\"></p>\n"
            "<p>Email: <input type=\"email\" value=\""
         << Text(email)
         << "\" disabled></p>\n"
            "<p>New Password: <input type=\"password\" name=\"password\" "
            "placeholder=\"Leave blank to keep current\"></p>\n"
            "<button type=\"submit\">Update</button>\n</form>\n"
            "<a href=\"/\">Back to Dashboard</a>\n</body>\n</html>\n";
    sendPage(w, page);
}

void UpdateAccount(web::ResponseWriter& w, web::Request& r) {
    const auto auth = requireAuth(w, r);
    if (!auth) return;

    const std::string name(r.formValue("name"));
    const std::string password(r.formValue("password"));

    // Checked before anything is written, so a refused form changes nothing.
    std::optional<std::string> hash;
    if (!password.empty()) {
        if (const auto refusal = passwordRefusal(password)) return web::error(w, 400, *refusal);
        hash = hashPassword(password);
        if (!hash) return web::error(w, 500, "Failed to hash password");
    }

    // The name, the password and the end of the other sessions are one
    // unit: a failure part-way leaves the account as it was.
    const std::string current = r.cookie(kSessionCookie).value_or("");
    if (name.empty() && !hash) return web::redirect(w, r, "/auth/account");
    const db::Err err = DB->write([&](db::Tx& tx) -> db::Err {
        if (!name.empty()) {
            const auto result =
                tx.exec("UPDATE accounts SET name = ? WHERE account_id = ?", name, *auth);
            if (!result) return result.err();
        }
        if (!hash) return std::nullopt;
        const auto result =
            tx.exec("UPDATE accounts SET password = ? WHERE account_id = ?", *hash, *auth);
        if (!result) return result.err();
        // Whoever else holds a session of the account may be the reason for
        // the change: only the session that made it stays.
        return tx
            .exec("DELETE FROM sessions WHERE account_id = ? AND session_id <> ?", *auth, current)
            .err();
    });
    if (err) return answerWriteFailure(w, *err, 500, "Failed to update account");
    web::redirect(w, r, "/auth/account");
}

}  // namespace crm::handlers
