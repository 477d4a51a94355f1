#include "internal/handlers/common/document_reply.hpp"

#include "internal/web/respond.hpp"

namespace crm::handlers {

void sendDocument(web::ResponseWriter& w, int status, std::string document) {
    w.header().set(web::http::field::content_type, web::kHtmlType);
    if (status != 200) w.writeHeader(status);
    w.writeOwned(std::move(document));
}

}  // namespace crm::handlers
