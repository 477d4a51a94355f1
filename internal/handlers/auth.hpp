#pragma once

#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// GET /auth/signup, POST /auth/signup.
void SignupPage(web::ResponseWriter& w, web::Request& r);
void Signup(web::ResponseWriter& w, web::Request& r);

// GET /auth/login, POST /auth/login.
void LoginPage(web::ResponseWriter& w, web::Request& r);
void Login(web::ResponseWriter& w, web::Request& r);

// POST /auth/logout.
void Logout(web::ResponseWriter& w, web::Request& r);

// GET /auth/account, POST /auth/account.
void AccountPage(web::ResponseWriter& w, web::Request& r);
void UpdateAccount(web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
