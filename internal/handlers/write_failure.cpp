#include "internal/handlers/write_failure.hpp"

#include "internal/db/file_watch.hpp"
#include "internal/web/respond.hpp"

namespace crm::handlers {

void answerWriteFailure(web::ResponseWriter& w, const db::Error& err, int status,
                        std::string_view message) {
    if (db::FileWatch::isRefusal(err)) return web::error(w, 503, err.text);
    web::error(w, status, message);
}

}  // namespace crm::handlers
