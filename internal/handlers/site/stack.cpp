#include "internal/handlers/site/stack.hpp"

#include <utility>

#include "internal/handlers/site/read_scope.hpp"
#include "internal/handlers/site/routes.hpp"
#include "internal/handlers/site/wide_page_share.hpp"
#include "internal/web/form_limits.hpp"
#include "internal/web/log_line.hpp"
#include "internal/web/middleware.hpp"
#include "internal/web/same_origin.hpp"

namespace crm::handlers {

web::Handler buildApplication(web::Router& root, App& app, web::Middleware recovery, bool colour,
                              std::vector<web::Middleware> outer) {
    for (auto& middleware : outer) root.use(std::move(middleware));
    root.use(web::requestLogger(colour));
    root.use(std::move(recovery));
    root.use(web::requestId());
    root.use(web::sameOrigin());
    root.use(web::limitFormFields(app.fieldBounds));
    root.use(readScope(app));
    root.use(shareWidePages(app));
    registerRoutes(root, app);
    return root.handler();
}

}  // namespace crm::handlers
