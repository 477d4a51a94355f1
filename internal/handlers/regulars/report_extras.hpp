#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "internal/app/app.hpp"
#include "internal/db/result.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/web/html.hpp"

// What the report adds of regular customers: the PIX codes its "still
// owed" messages carry, and the packages of the period.
namespace crm::handlers {

// The PIX code of each of the account's unpaid payments (of `clientID`
// when above 0) whose business has a key, by payment id.
db::Result<std::map<std::int64_t, std::string>> owedPixCodes(App& app, std::int64_t accountID,
                                                             std::int64_t clientID);

// The section "Packages": how many were sold from `from` to `to`
// (YYYY-MM-DD) and for how much, and how many sessions appointments of the
// period used. Fails with the storage error.
db::Err writePackagePeriod(App& app, web::HtmlWriter& out, const i18n::Messages& t,
                           std::int64_t accountID, std::int64_t clientID, std::string_view from,
                           std::string_view to);

}  // namespace crm::handlers
