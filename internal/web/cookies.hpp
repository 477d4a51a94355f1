#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crm::web {

// Returns the value of the first well-formed cookie called name across the Cookie header values,
// in order, with one pair of surrounding double quotes removed; "" for "name=". nullopt when no
// such cookie is present (or name is empty).
std::optional<std::string> readCookie(const std::vector<std::string_view>& cookieHeaderValues,
                                      std::string_view name);

// Returns the Set-Cookie value "name=value; Path=/; HttpOnly; SameSite=Lax": no script of
// ours reads it, and Lax keeps it off cross-site form posts from browsers that send no Origin.
std::string setCookieHeader(std::string_view name, std::string_view value);

// Returns the Set-Cookie value "name=; Path=/; Max-Age=0", which makes the browser drop it.
std::string clearCookieHeader(std::string_view name);

}  // namespace crm::web
