#include "internal/app/pool_flags.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "internal/web/server_limits.hpp"

namespace crm::app {
namespace {

constexpr std::string_view kFlags[] = {"--pg-connections", "--pg-wait", "--pg-threads",
                                       "--pg-write-groups"};

// Decimal digits; 0 only where `zero` allows it, and no more than `most`.
std::optional<std::size_t> count(std::string_view text, bool zero, std::size_t most) {
    std::size_t n = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (err != std::errc() || end != text.data() + text.size() || (n == 0 && !zero) || n > most) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

std::optional<std::string_view> poolFlag(std::string_view flag) {
    for (const auto name : kFlags) {
        if (flag == name ||
            (flag.starts_with(name) && flag.size() > name.size() && flag[name.size()] == '=')) {
            return name;
        }
    }
    return std::nullopt;
}

base::Err setPoolOption(Options& options, std::string_view name, std::string_view value) {
    const std::string bad = "invalid value \"" + std::string(value) + "\" for " + std::string(name);
    if (name == "--pg-wait") {
        const auto d = web::parseDuration(value);
        if (!d) return base::Error{bad + ": want a duration such as 500ms or 2s"};
        options.pool.wait = *d;
        return std::nullopt;
    }
    // Past a few thousand, threads and connections cost more than they give.
    constexpr std::size_t kMost = 4096;
    const bool groups = name == "--pg-write-groups";
    const auto n = count(value, groups, kMost);
    if (!n) {
        return base::Error{bad + (groups ? ": want a whole number from 0 to 4096"
                                         : ": want a whole number from 1 to 4096")};
    }
    if (name == "--pg-connections") options.pool.connections = *n;
    if (name == "--pg-threads") options.requestThreads = *n;
    if (groups) options.pool.writeGroups = *n;
    return std::nullopt;
}

}  // namespace crm::app
