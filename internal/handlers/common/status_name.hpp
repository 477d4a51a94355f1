#pragma once

#include <string>
#include <string_view>

#include "internal/i18n/language.hpp"

namespace crm::handlers {

// An appointment's status in `language`'s words ("concluído"); a status of
// no catalogue entry as it is stored.
std::string_view statusName(i18n::Language language, const std::string& status);

}  // namespace crm::handlers
