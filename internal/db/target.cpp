#include "internal/db/target.hpp"

namespace crm::db {

bool isPostgresTarget(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string shownTarget(std::string_view target) {
    if (!isPostgresTarget(target)) return std::string(target);
    std::string out(target);
    // scheme://user:password@host... : the password runs from the first ':'
    // after the scheme to the last '@' before the path.
    const auto start = out.find("://") + 3;
    const auto end = out.find_first_of("/?", start);
    const auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
    if (at != std::string::npos && at >= start) {
        const auto colon = out.find(':', start);
        if (colon < at) out.erase(colon, at - colon);
    }
    // ...?password=secret&... : the parameter goes, its neighbours stay.
    for (auto pos = out.find("password="); pos != std::string::npos;
         pos = out.find("password=", pos)) {
        if (pos == 0 || (out[pos - 1] != '?' && out[pos - 1] != '&')) {
            pos += 9;
            continue;
        }
        auto stop = out.find('&', pos);
        stop = stop == std::string::npos ? out.size() : stop + 1;
        out.erase(pos, stop - pos);
    }
    while (!out.empty() && (out.back() == '&' || out.back() == '?')) out.pop_back();
    return out;
}

}  // namespace crm::db
