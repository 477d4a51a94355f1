#pragma once

#include <cstdint>

#include "internal/app/app.hpp"
#include "internal/i18n/language.hpp"

namespace crm::handlers {

// The language of the account's pages, for an answer that needs nothing
// else of its settings; English when they cannot be read.
i18n::Language pageLanguage(App& app, std::int64_t accountID);

}  // namespace crm::handlers
