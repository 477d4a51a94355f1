#include "internal/web/cents.hpp"

namespace crm::web {

std::string formatCents(std::int64_t cents, char point) {
    // Magnitude as unsigned, so the most negative value has one too.
    const bool negative = cents < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                                             : static_cast<std::uint64_t>(cents);
    std::string out = std::to_string(magnitude / 100);
    const auto rest = static_cast<char>('0' + magnitude % 100 / 10);
    const auto last = static_cast<char>('0' + magnitude % 10);
    out += point;
    out += rest;
    out += last;
    return negative ? "-" + out : out;
}

}  // namespace crm::web
