#pragma once

#include <string_view>

namespace crm::web {

// Returns whether the Content-Type value names URL-encoded form data, in any letter case and
// with or without parameters. Never fails.
bool isFormUrlEncoded(std::string_view contentType);

}  // namespace crm::web
