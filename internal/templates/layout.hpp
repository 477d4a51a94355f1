#pragma once

#include <optional>
#include <string>

namespace crm::templates {

inline constexpr const char* kPattern = "internal/templates/*.html";

// Loads and parses every template file matching the pattern, relative to the
// working directory. On failure writes the cause and the call stack to
// standard error and ends the process with status 2.
void Init();

// The same check without ending the process: the cause on failure.
std::optional<std::string> load(const std::string& directory);

}  // namespace crm::templates
