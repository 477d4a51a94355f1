#pragma once

#include <cstddef>
#include <string_view>

#include "internal/web/router.hpp"

namespace crm::web {

// Longest value of a free-text form field ("notes", "description",
// "question", "answer"), in bytes.
inline constexpr std::size_t kMaxTextFieldBytes = 32 * 1024;
// Longest value of any other form field, in bytes.
inline constexpr std::size_t kMaxFieldBytes = 4 * 1024;

// The longest value accepted for the form field `name`.
std::size_t fieldLimit(std::string_view name);

// Answers 400 to a POST, PUT or PATCH whose form (body or query string)
// holds a value over its field's limit, before any handler runs: nothing of
// it is stored, and no page can grow from such text. The message names the
// field and its limit. Also answers, for any method, 400 to a query string
// and 413 to a form body of more than kMaxFields fields.
Middleware limitFormFields();

}  // namespace crm::web
