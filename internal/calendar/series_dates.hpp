#pragma once

#include <date/date.h>

#include <optional>
#include <vector>

#include "internal/base/result.hpp"
#include "internal/calendar/local_time.hpp"

// The days of a series of appointments. An occurrence keeps the wall-clock
// time of the appointment it repeats, whatever the clocks of the account's
// zone do between them, so only days are counted here.
namespace crm::handlers {

enum class Repeat {
    Weekly,          // every N weeks on the same weekday
    MonthlyDay,      // the same day of each month, the month's last where it has none
    MonthlyWeekday,  // the same weekday of the month ("the second Tuesday")
};

inline constexpr int kMaxOccurrences = 52;
inline constexpr int kMaxEveryWeeks = 8;

struct SeriesRule {
    Repeat repeat = Repeat::Weekly;
    int everyWeeks = 1;  // weekly only: 1 to kMaxEveryWeeks
    Date first;          // the appointment the series starts from, its first occurrence
    // The end: the last day an occurrence may fall on, or how many
    // occurrences there are, the first among them. Exactly one is given.
    std::optional<Date> until;
    int count = 0;
};

// Why a rule makes no series.
enum class SeriesError {
    Every,     // weekly with an interval outside 1 to 8 weeks
    NoEnd,     // neither an end date nor a count, or both
    TooFew,    // a count below 2, or an end date that leaves the first alone
    TooMany,   // a count above 52, or an end date that passes 52 occurrences
    UntilPast  // an end date before the first day
};

struct SeriesDates {
    std::vector<Date> days;  // in order, the rule's first day first
    // Months a fifth weekday of the month passes by: they have no such day,
    // so the series skips them.
    std::vector<date::year_month> skipped;
};

// The days of `rule`.
base::Result<SeriesDates, SeriesError> seriesDates(const SeriesRule& rule);

// Which of its weekday `day` is in its month: 1 for the first (days 1 to
// 7) to 5 for the fifth (days 29 to 31).
unsigned weekdayOrdinal(Date day);

}  // namespace crm::handlers
