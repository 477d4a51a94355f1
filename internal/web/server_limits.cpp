#include "internal/web/server_limits.hpp"

#include <charconv>

namespace crm::web {
namespace {

constexpr std::string_view kFlags[] = {"--header-timeout",  "--body-grace",    "--min-body-rate",
                                       "--body-timeout",    "--body-memory",   "--reply-memory",
                                       "--idle-timeout",    "--write-timeout", "--max-connections",
                                       "--shutdown-timeout"};

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t n = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (err != std::errc() || end != text.data() + text.size() || n == 0) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseDuration(std::string_view text) {
    struct Unit {
        std::string_view suffix;
        std::uint64_t millis;
    };
    for (const Unit unit : {Unit{"ms", 1}, Unit{"s", 1000}, Unit{"m", 60'000}}) {
        if (!text.ends_with(unit.suffix)) continue;
        const auto n = wholeNumber(text.substr(0, text.size() - unit.suffix.size()));
        if (!n || *n > 1'000'000'000) return std::nullopt;
        return std::chrono::milliseconds(*n * unit.millis);
    }
    return std::nullopt;
}

std::optional<std::string_view> serverLimitFlag(std::string_view flag) {
    for (const auto name : kFlags) {
        if (flag == name ||
            (flag.starts_with(name) && flag.size() > name.size() && flag[name.size()] == '=')) {
            return name;
        }
    }
    return std::nullopt;
}

base::Err setServerLimit(ServerLimits& limits, std::string_view name, std::string_view value) {
    const std::string bad = "invalid value \"" + std::string(value) + "\" for " + std::string(name);
    if (name == "--min-body-rate" || name == "--max-connections" || name == "--body-memory" ||
        name == "--reply-memory") {
        const auto n = wholeNumber(value);
        if (!n) return base::Error{bad + ": want a whole number above 0"};
        if (name == "--min-body-rate") limits.minBodyRate = *n;
        if (name == "--max-connections") limits.maxConnections = static_cast<std::size_t>(*n);
        if (name == "--body-memory") limits.bodyBudget = *n;
        if (name == "--reply-memory") limits.replyBudget = *n;
        return std::nullopt;
    }
    const auto d = parseDuration(value);
    if (!d) return base::Error{bad + ": want a duration such as 500ms, 20s or 2m"};
    if (name == "--header-timeout") limits.headerTimeout = *d;
    if (name == "--body-grace") limits.bodyGrace = *d;
    if (name == "--body-timeout") limits.bodyTimeout = *d;
    if (name == "--idle-timeout") limits.idleTimeout = *d;
    if (name == "--write-timeout") limits.writeTimeout = *d;
    if (name == "--shutdown-timeout") limits.shutdownTimeout = *d;
    return std::nullopt;
}

}  // namespace crm::web
