#pragma once

#include <boost/beast/http/verb.hpp>

namespace crm::web {

// Whether a request of this method may change what is stored: POST, PUT,
// PATCH and DELETE. The same-origin check and the form-field limits judge
// exactly these, so a cross-site DELETE is refused like a cross-site POST.
inline bool changesState(boost::beast::http::verb method) {
    using boost::beast::http::verb;
    return method == verb::post || method == verb::put || method == verb::patch ||
           method == verb::delete_;
}

}  // namespace crm::web
