#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace crm::db::postgres {

// A value bound to a positional parameter; monostate binds NULL. A view only
// has to outlive the call that sends it.
using Value = std::variant<std::monostate, std::int64_t, double, std::string_view>;

template <class T>
Value toValue(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return Value(std::int64_t{v ? 1 : 0});
    } else if constexpr (std::is_integral_v<T>) {
        return Value(static_cast<std::int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return Value(static_cast<double>(v));
    } else {
        return Value(std::string_view(v));
    }
}

// `sql` with each `?` outside quotes turned into $1, $2, ... in order: the
// statements keep the placeholder style of the other engine.
std::string numbered(std::string_view sql);

}  // namespace crm::db::postgres
