#include "internal/calendar/series_dates.hpp"

namespace crm::handlers {
namespace {

using date::months;
using date::sys_days;
using date::year_month;

// The day of month `m` a monthly series on day `wanted` falls on.
Date dayOfMonth(year_month m, date::day wanted) {
    const date::day last = (m / date::last).day();
    return m / (wanted > last ? last : wanted);
}

// The `ordinal`th `weekday` of month `m`, nullopt when the month has none.
std::optional<Date> weekdayOfMonth(year_month m, date::weekday weekday, unsigned ordinal) {
    const date::year_month_weekday day = m / weekday[ordinal];
    if (!day.ok()) return std::nullopt;
    return Date{day};
}

// Whether the series has ended before `day`, the next candidate, given
// `made` occurrences so far.
bool ended(const SeriesRule& rule, Date day, std::size_t made) {
    if (rule.until) return sys_days(day) > sys_days(*rule.until);
    return made >= static_cast<std::size_t>(rule.count);
}

}  // namespace

unsigned weekdayOrdinal(Date day) { return (static_cast<unsigned>(day.day()) - 1) / 7 + 1; }

base::Result<SeriesDates, SeriesError> seriesDates(const SeriesRule& rule) {
    if (rule.repeat == Repeat::Weekly &&
        (rule.everyWeeks < 1 || rule.everyWeeks > kMaxEveryWeeks)) {
        return SeriesError::Every;
    }
    if (rule.until.has_value() == (rule.count != 0)) return SeriesError::NoEnd;
    if (!rule.until && rule.count < 2) return SeriesError::TooFew;
    if (!rule.until && rule.count > kMaxOccurrences) return SeriesError::TooMany;
    if (rule.until && sys_days(*rule.until) < sys_days(rule.first)) return SeriesError::UntilPast;

    SeriesDates out;
    const year_month start = rule.first.year() / rule.first.month();
    const date::weekday weekday{sys_days(rule.first)};
    const unsigned ordinal = weekdayOrdinal(rule.first);
    // Each step is one candidate: a week interval, or a month. A fifth
    // weekday is missing from at most two months in a row, so the bound on
    // steps ends every loop long after 52 occurrences.
    for (int step = 0; step < 4 * (kMaxOccurrences + 1); ++step) {
        std::optional<Date> day;
        switch (rule.repeat) {
            case Repeat::Weekly:
                day = Date{sys_days(rule.first) + date::days{7 * rule.everyWeeks * step}};
                break;
            case Repeat::MonthlyDay:
                day = dayOfMonth(start + months{step}, rule.first.day());
                break;
            case Repeat::MonthlyWeekday:
                day = weekdayOfMonth(start + months{step}, weekday, ordinal);
                if (!day) {
                    // The month is skipped, but it still ends a series past its end date.
                    const Date monthEnd{(start + months{step}) / date::last};
                    if (rule.until && sys_days(monthEnd) > sys_days(*rule.until)) break;
                    out.skipped.push_back(start + months{step});
                    continue;
                }
                break;
        }
        if (!day || ended(rule, *day, out.days.size())) break;
        if (out.days.size() == static_cast<std::size_t>(kMaxOccurrences)) {
            return SeriesError::TooMany;
        }
        out.days.push_back(*day);
    }
    if (out.days.size() < 2) return SeriesError::TooFew;
    // A month skipped after the last occurrence is no gap in the series.
    while (!out.skipped.empty() &&
           out.skipped.back() > out.days.back().year() / out.days.back().month()) {
        out.skipped.pop_back();
    }
    return out;
}

}  // namespace crm::handlers
