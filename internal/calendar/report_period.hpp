#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/result.hpp"
#include "internal/i18n/language.hpp"
#include "internal/web/request.hpp"

namespace crm::handlers {

// A report's days, both included.
struct Period {
    std::chrono::year_month_day from;
    std::chrono::year_month_day to;
};

// The widest period a report covers.
inline constexpr std::chrono::years kMaxPeriod{5};
// Up to this many days the money received is drawn per day, beyond per month.
inline constexpr int kMaxDailyBars = 62;
// A customer whose last appointment lies this many days before the end of
// the period is one to bring back.
inline constexpr int kLapsedDays = 60;

// A calendar date written "YYYY-MM-DD" (as the agenda reads one), or nothing.
std::optional<std::chrono::year_month_day> parseDate(std::string_view text);
std::string formatDate(std::chrono::year_month_day day);

// The period of the query's "from" and "to", each defaulting to the first
// and last day of the month that holds `today`; fails with the text of the
// 400 that refuses them, in `language`.
base::Result<Period> readPeriod(const web::Request& r, std::chrono::year_month_day today,
                                i18n::Language language);

// The number of days of the period.
int periodDays(const Period& p);

// The date in zone `zone` (one the system knows) at Unix second
// `unixSeconds`.
std::chrono::year_month_day todayIn(std::string_view zone, std::int64_t unixSeconds);

// Unix seconds of the first instant of `day` on the wall clock of `zone`.
std::int64_t startOfDayIn(std::string_view zone, std::chrono::year_month_day day);

}  // namespace crm::handlers
