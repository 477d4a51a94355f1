#include "internal/handlers/agenda_services.hpp"

#include <utility>

namespace crm::handlers {

web::Handler with(std::shared_ptr<const AgendaServices> app, AgendaHandler handler) {
    return [app = std::move(app), handler](web::ResponseWriter& w, web::Request& r) {
        handler(*app, w, r);
    };
}

}  // namespace crm::handlers
