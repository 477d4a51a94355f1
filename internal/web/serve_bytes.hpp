#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/web/router.hpp"

namespace crm::web {

// Serves one connection's worth of bytes without a socket: `input` is what
// the client sends, handed over `pieceBytes` at a time as reads would, and
// the result is every byte the server would answer until it closes or the
// input runs out. Requests run one after another on the calling thread with
// the same reading, handling and answers as the server's connections.
std::string serveBytes(const Handler& handler, std::string_view input,
                       std::size_t pieceBytes = 64 * 1024);

}  // namespace crm::web
