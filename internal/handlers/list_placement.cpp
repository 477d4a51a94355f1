#include "internal/handlers/list_placement.hpp"

#include "internal/handlers/record_page.hpp"

namespace crm::handlers {

web::RunsOn byWindow(const web::Request& r) {
    const auto paging = readPaging(r);
    const bool narrow =
        paging.limit >= 0 && paging.limit <= kLoopRows && paging.offset <= kLoopOffset;
    return narrow ? web::RunsOn::loop : web::RunsOn::pool;
}

}  // namespace crm::handlers
