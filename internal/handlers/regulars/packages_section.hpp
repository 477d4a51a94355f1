#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/app/app.hpp"
#include "internal/calendar/account_settings.hpp"
#include "internal/db/package_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/web/html.hpp"

// A customer's packages as the customer's pages show them (sessions used
// and left, expiry, the payment), and the form that sells one.
namespace crm::handlers {

// The sale form as typed, with its refusals.
struct PackageForm {
    std::string serviceID;
    std::string sessions;
    std::string price;
    std::string expires;
    bool hasPaid = false;
    templates::Refusals refusals;
};

// The section "Packages": each package, then the form selling one of the
// customer's business's `services` (the fields as `typed` has them, or
// empty). `today` (YYYY-MM-DD) tells which have expired.
void writePackages(web::HtmlWriter& out, const i18n::Messages& t, std::int64_t customerID,
                   const std::vector<db::Package>& packages,
                   const std::vector<db::PackageService>& services, std::string_view today,
                   const PackageForm* typed);

// The section of the customer `customerID` of the account, read from the
// store: what a customer's pages add. Fails with the storage error; the
// no-rows error when the customer is not the account's.
db::Err writeCustomerPackages(App& app, web::HtmlWriter& out, std::int64_t accountID,
                              std::int64_t customerID, const AccountSettings& settings);

}  // namespace crm::handlers
