#pragma once

#include <cstddef>
#include <string>

namespace crm::web {

// n characters drawn uniformly and independently from a-z, A-Z, 0-9 by the
// kernel's cryptographically secure generator. Safe on every thread.
std::string randomAlphanumeric(std::size_t n);

}  // namespace crm::web
