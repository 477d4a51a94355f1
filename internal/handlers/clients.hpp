#pragma once

#include "internal/handlers/app.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The client pages under "/clients": the businesses an account runs.
void ListClients(App& app, web::ResponseWriter& w, web::Request& r);
void CreateClient(App& app, web::ResponseWriter& w, web::Request& r);
void ViewClient(App& app, web::ResponseWriter& w, web::Request& r);
void UpdateClient(App& app, web::ResponseWriter& w, web::Request& r);
// Deletes the client with everything it owns, in one unit.
void DeleteClient(App& app, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
