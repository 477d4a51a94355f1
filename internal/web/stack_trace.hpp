#pragma once

#include <string>

namespace crm::web {

// The current call stack, innermost first: each function on a line, and
// below it, indented, where it lies. Empty when the stack can't be read.
std::string currentStack(bool colour);

}  // namespace crm::web
