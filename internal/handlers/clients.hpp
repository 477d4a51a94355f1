#pragma once

#include "internal/handlers/data_stores.hpp"
#include "internal/web/request.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// The client pages under "/clients": the businesses an account runs.
void ListClients(web::ResponseWriter& w, web::Request& r);
void CreateClient(web::ResponseWriter& w, web::Request& r);
void ViewClient(web::ResponseWriter& w, web::Request& r);
void UpdateClient(web::ResponseWriter& w, web::Request& r);
// Deletes the client with everything it owns, in one unit.
void DeleteClient(DataStores& stores, web::ResponseWriter& w, web::Request& r);

}  // namespace crm::handlers
