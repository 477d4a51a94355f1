#pragma once

#include <type_traits>

#include "internal/web/request.hpp"
#include "internal/web/runs_on.hpp"

namespace crm::web {

// Where a request for a route runs: fixed, or chosen for each request from
// what the request itself says (its query), before any handler runs and
// without the database.
class Placement {
public:
    using Decide = RunsOn (*)(const Request& r);

    Placement(RunsOn fixed) : fixed_(fixed) {}  // NOLINT: a route states it plainly
    // A function, or a lambda that captures nothing.
    template <class F>
    requires std::is_convertible_v<F, Decide> Placement(F decide) : decide_(decide) {}  // NOLINT

    RunsOn operator()(const Request& r) const { return decide_ ? decide_(r) : fixed_; }

private:
    RunsOn fixed_ = RunsOn::loop;
    Decide decide_ = nullptr;
};

}  // namespace crm::web
