#pragma once

#include <string_view>

#include "internal/db/error.hpp"
#include "internal/web/response_writer.hpp"

namespace crm::handlers {

// Answers a write that failed with `err`: 503 with the storage's text when
// the database refuses every write until a restart (its file was moved or
// deleted under the server), since no retry of the visitor's helps; else
// `status` with `message`.
void answerWriteFailure(web::ResponseWriter& w, const db::Error& err, int status,
                        std::string_view message);

}  // namespace crm::handlers
