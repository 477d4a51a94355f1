#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/web/router.hpp"

namespace crm::web {

// Longest value of a form field, in bytes, unless its field is given more.
inline constexpr std::size_t kMaxFieldBytes = 4 * 1024;

// The longest value accepted for each form field: kMaxFieldBytes, or more
// for the fields set so. Filled before serving, only read afterwards.
class FieldBounds {
public:
    // Lets field `name` hold `bound` bytes, when that is more than it may yet.
    void set(std::string_view name, std::size_t bound);

    // The longest value accepted for field `name`.
    std::size_t of(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::size_t>> longer_;
};

// Answers 400 to a POST, PUT, PATCH or DELETE whose form (body or query
// string) holds a value over its field's bound, before any handler runs:
// nothing of it is stored, and no page can grow from such text. The message
// names the field and its bound. Also answers, for any method, 400 to a
// query string and 413 to a form body of more than kMaxFields fields.
// `bounds` outlives the middleware.
Middleware limitFormFields(const FieldBounds& bounds);

}  // namespace crm::web
