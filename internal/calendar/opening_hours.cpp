#include "internal/calendar/opening_hours.hpp"

#include <algorithm>

namespace crm::handlers {
namespace {

constexpr int kMidnight = 24 * 60;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The pieces of `text` between commas, trimmed.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto comma = text.find(',');
        out.push_back(trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

// HH:MM, or 24:00 where an interval ends.
std::optional<int> clockTime(std::string_view text, bool end) {
    if (end && text == "24:00") return kMidnight;
    if (text.size() != 5) return std::nullopt;
    return parseTimeOfDay(text);
}

}  // namespace

std::optional<std::vector<Interval>> parseOpeningHours(std::string_view text) {
    std::vector<Interval> out;
    if (trimmed(text).empty()) return out;
    for (const std::string_view piece : pieces(text)) {
        const auto dash = piece.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        const auto start = clockTime(trimmed(piece.substr(0, dash)), false);
        const auto end = clockTime(trimmed(piece.substr(dash + 1)), true);
        if (!start || !end || *start >= *end) return std::nullopt;
        out.push_back({*start, *end});
        if (out.size() > kMaxIntervalsPerDay) return std::nullopt;
    }
    std::ranges::sort(out, {}, &Interval::start);
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].start < out[i - 1].end) return std::nullopt;
    }
    return out;
}

std::string formatOpeningHours(const std::vector<Interval>& intervals) {
    std::string out;
    for (const Interval& i : intervals) {
        if (!out.empty()) out += ", ";
        out += clockText(i.start) + "-" + clockText(i.end);
    }
    return out;
}

std::optional<std::vector<Date>> parseClosedDays(std::string_view text) {
    std::vector<Date> out;
    if (trimmed(text).empty()) return out;
    for (const std::string_view piece : pieces(text)) {
        if (piece.empty()) continue;  // a trailing comma
        const auto day = parseIsoDate(piece);
        if (!day) return std::nullopt;
        out.push_back(*day);
        if (out.size() > kMaxClosedDays) return std::nullopt;
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string formatClosedDays(const std::vector<Date>& days) {
    std::string out;
    for (const Date d : days) {
        if (!out.empty()) out += ", ";
        out += isoDate(d);
    }
    return out;
}

}  // namespace crm::handlers
