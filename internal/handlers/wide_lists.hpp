#pragma once

#include <cstdint>

#include "internal/web/router.hpp"

namespace crm::handlers {

// The widest window of rows ("limit") a list page builds on an I/O thread.
inline constexpr std::int64_t kLoopRows = 100;

// Sends a reading request for a wider window, or for every row (no
// limit), off the I/O threads before its queries run: such a page grows with
// its rows times the options of each row's selects, and is sent in pieces.
web::Middleware wideListsOffLoop();

}  // namespace crm::handlers
