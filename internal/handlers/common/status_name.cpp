#include "internal/handlers/common/status_name.hpp"

#include "internal/i18n/messages.hpp"

namespace crm::handlers {

std::string_view statusName(i18n::Language language, const std::string& status) {
    const auto& entries = i18n::messages(language).entries();
    const auto found = entries.find("status." + status);
    return found == entries.end() ? std::string_view(status) : std::string_view(found->second);
}

}  // namespace crm::handlers
