#pragma once

#include "internal/web/html.hpp"

namespace crm::templates {

// The htmx release the pages load from this server (see kHtmxPath), checked
// by the browser against its published SHA-384 before it runs.
inline constexpr web::Markup kHtmxScript =
    "<script src=\"/static/htmx-1.9.10.min.js\" "
    "integrity=\"sha384-D1Kt99CQMDuVetoL1lrYwg5t+9QdHe7NLX/SoJYkXDFfX37iInKRy5xLSi8nO7UC\" "
    "crossorigin=\"anonymous\"></script>";

}  // namespace crm::templates
