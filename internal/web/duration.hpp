#pragma once

#include <cstdint>
#include <string>

namespace crm::web {

// Returns the duration as the request log prints it: "0s", "850ns", "250µs", "1.5ms",
// "2.000001s", "1h0m0s"; negative values get a leading '-'. Never fails.
std::string formatDuration(std::int64_t nanoseconds);

}  // namespace crm::web
