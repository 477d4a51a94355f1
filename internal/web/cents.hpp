#pragma once

#include <cstdint>
#include <string>

namespace crm::web {

// A sum of money held in whole cents as text with two decimals ("-0.50",
// "100.00"), the decimal point given.
std::string formatCents(std::int64_t cents, char point = '.');

}  // namespace crm::web
