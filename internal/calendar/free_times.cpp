#include "internal/calendar/free_times.hpp"

#include <algorithm>

namespace crm::handlers {
namespace {

constexpr std::int64_t kMinute = 60;

// Unix seconds from `start` to `end`, as a half-open span.
struct Span {
    std::int64_t start;
    std::int64_t end;
    bool overlaps(const Span& o) const { return start < o.end && o.start < end; }
};

// The instant an interval ending at `minutes` ends: 24:00 is the next day's
// midnight, which a clock change on that night may move.
std::int64_t endInstant(std::string_view zone, Date day, int minutes) {
    if (minutes >= 24 * 60) return unixAt(zone, addDays(day, 1), minutes - 24 * 60);
    return unixAt(zone, day, minutes);
}

}  // namespace

BookableDays bookableDays(const BookingRules& rules, std::string_view zone, std::int64_t now) {
    const Date today = dateIn(zone, now);
    return {today, addDays(today, std::max(0, rules.horizonDays))};
}

std::vector<int> freeStarts(const BookingRules& rules, std::string_view zone, std::int64_t now,
                            Date day, int serviceMinutes, std::span<const TakenTime> taken) {
    std::vector<int> out;
    const BookableDays days = bookableDays(rules, zone, now);
    if (serviceMinutes <= 0 || rules.stepMinutes <= 0) return out;
    if (day < days.first || day > days.last) return out;
    if (std::ranges::binary_search(rules.closed, day)) return out;

    const int buffer = std::max(0, rules.bufferMinutes);
    std::vector<Span> blocked;
    blocked.reserve(taken.size());
    for (const TakenTime& t : taken) {
        const auto at = parseTimeOfDay(t.time);
        if (!at) continue;
        const int length = t.minutes.value_or(rules.stepMinutes);
        const std::int64_t start = unixAt(zone, day, *at);
        blocked.push_back({start, start + (length + buffer) * kMinute});
    }

    const std::int64_t earliest = now + std::int64_t{rules.leadMinutes} * kMinute;
    const unsigned weekday = date::weekday{date::sys_days{day}}.c_encoding();
    for (const Interval& open : rules.hours[weekday]) {
        const std::int64_t closes = endInstant(zone, day, open.end);
        for (int s = open.start; s < open.end; s += rules.stepMinutes) {
            if (!wallClockShows(zone, day, s)) continue;
            const std::int64_t start = unixAt(zone, day, s);
            if (start + serviceMinutes * kMinute > closes) break;
            if (start < earliest) continue;
            const Span wanted{start, start + (serviceMinutes + buffer) * kMinute};
            if (std::ranges::any_of(blocked, [&](const Span& b) { return b.overlaps(wanted); })) {
                continue;
            }
            out.push_back(s);
        }
    }
    return out;
}

}  // namespace crm::handlers
