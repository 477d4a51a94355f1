#pragma once

#include "internal/app/app.hpp"

namespace crm::handlers {

// POST /people/{id}/packages (service_id, sessions, price, expires,
// has_paid): sells the customer a package of 1 to 100 sessions of one of
// their business's services, recording a payment of its price, paid or
// owed, in the same unit; then back to the customer. 400 with the form and
// its refusals beside the fields for a service of another business, a count
// outside 1 to 100, a price that is no amount or an expiry already past;
// 404 for another account's customer. Stores nothing unless every field is
// right.
void SellPackage(App& app, web::ResponseWriter& w, web::Request& r);

// Where a customer's packages are shown: the customer's page.
std::string customerPackagesHref(std::int64_t customerID);

}  // namespace crm::handlers
