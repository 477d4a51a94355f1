#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

namespace crm::db {

// A value bound to a positional parameter. Texts are copied by the engine
// when bound, so a view only has to outlive the call that binds it.
using Value = std::variant<std::int64_t, double, std::string_view>;

// Booleans are stored as 1 and 0.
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

}  // namespace crm::db
