#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/calendar/local_time.hpp"

// A business's week as its owner writes it: opening intervals per weekday
// and the days it stays closed.
namespace crm::handlers {

// Minutes after midnight on the wall clock, from `start` up to but not
// including `end` (at most 24:00).
struct Interval {
    int start = 0;
    int end = 0;
    bool operator==(const Interval&) const = default;
};

// More than this many intervals a day is no opening plan anyone keeps.
inline constexpr std::size_t kMaxIntervalsPerDay = 8;
// A year of closed days, a few holidays per week at most.
inline constexpr std::size_t kMaxClosedDays = 400;

// One weekday's intervals as typed: "09:00-12:00, 13:00-18:00" (HH:MM, the
// end may be 24:00), empty or blank for a closed weekday. Sorted by start;
// nullopt for anything malformed, an empty or reversed interval, intervals
// that overlap, or more than kMaxIntervalsPerDay of them.
std::optional<std::vector<Interval>> parseOpeningHours(std::string_view text);

// The intervals written back the way parseOpeningHours reads them.
std::string formatOpeningHours(const std::vector<Interval>& intervals);

// Days written YYYY-MM-DD, separated by commas (spaces and line breaks
// around them are fine), sorted and each once; nullopt when one is no real
// date or there are more than kMaxClosedDays.
std::optional<std::vector<Date>> parseClosedDays(std::string_view text);

// The days written back as "YYYY-MM-DD, YYYY-MM-DD".
std::string formatClosedDays(const std::vector<Date>& days);

}  // namespace crm::handlers
