#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/calendar/series_dates.hpp"
#include "internal/db/online_booking_store.hpp"
#include "internal/db/result.hpp"
#include "internal/db/series_store.hpp"
#include "internal/i18n/messages.hpp"
#include "internal/templates/form.hpp"
#include "internal/web/request.hpp"

// A series as the owner asks for it (repeat, every, until or count) and
// what it would make: its days, and the ones that clash with the business's
// other appointments or fall on a day its booking hours close.
namespace crm::handlers {

// The form's fields as typed, kept for the form sent back.
struct SeriesAsk {
    std::string repeat;  // "weekly", "monthly_day" or "monthly_weekday"
    std::string every;   // weeks, for weekly
    std::string until;   // YYYY-MM-DD
    std::string count;
};

// Reads the fields of `r`.
SeriesAsk readSeriesAsk(web::Request& r);

// The rule of `ask` from an appointment on `first`, or nullopt with each
// refused field's message in `refusals`.
std::optional<SeriesRule> seriesRule(const SeriesAsk& ask, Date first, const i18n::Messages& t,
                                     templates::Refusals& refusals);

// One day of a series with what stands in its way.
struct PlannedDay {
    Date day;
    std::vector<db::OtherAppointment> clashes;  // the business's appointments it overlaps
    bool closed = false;                        // the booking hours close that day
};

struct SeriesPlan {
    std::vector<PlannedDay> days;  // the first is the appointment itself
    std::vector<date::year_month> skipped;
};

// The plan of `rule` for `origin`: its days, each with the business's other
// appointments at an overlapping time (the same start, or overlapping where
// both services' lengths are known) and whether the booking hours of
// `hours` (the business's booking page) close that day: a closed day, or a
// weekday without opening hours. A page never saved closes no day.
db::Result<SeriesPlan> planSeries(db::SeriesStore& store, std::int64_t accountID,
                                  const db::SeriesAppointment& origin, const SeriesRule& rule,
                                  const db::BookingPage& hours);

// The stored word of a rule's repeat.
std::string_view repeatName(Repeat repeat);

// How the rule repeats, in words: "every 2 weeks on Friday", "every month
// on the second Tuesday".
std::string describeRule(const i18n::Messages& t, const SeriesRule& rule);

}  // namespace crm::handlers
