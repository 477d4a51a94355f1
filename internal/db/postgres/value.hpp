#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "internal/db/value.hpp"

namespace crm::db::postgres {

// A value bound to a positional parameter; monostate binds NULL. A view only
// has to outlive the call that sends it.
using Value = std::variant<std::monostate, std::int64_t, double, std::string_view>;

// `v` as db::toValue binds it.
template <class T>
Value toValue(const T& v) {
    return std::visit([](auto x) { return Value(x); }, db::toValue(v));
}

// `sql` with each `?` outside quotes turned into $1, $2, ... in order: the
// statements keep the placeholder style of the other engine.
std::string numbered(std::string_view sql);

}  // namespace crm::db::postgres
