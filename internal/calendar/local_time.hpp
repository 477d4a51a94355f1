#pragma once

#include <date/date.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Dates, times of day and time zones as the agenda and the feed read them,
// over the system's time zone database.
namespace crm::handlers {

using Date = date::year_month_day;

// A date written exactly YYYY-MM-DD that exists (no 30 February).
std::optional<Date> parseIsoDate(std::string_view text);

// YYYY-MM-DD and dd/mm/yyyy.
std::string isoDate(Date d);
std::string brazilianDate(Date d);

// `d` moved by `days`.
Date addDays(Date d, int days);

// Minutes after midnight of a time written HH:MM or HH:MM:SS (24 hours).
std::optional<int> parseTimeOfDay(std::string_view text);

// A service's duration in minutes when it reads as minutes or hours: "30",
// "45 min", "1h", "1h30", "1:30"; nullopt for anything else.
std::optional<int> parseDurationMinutes(std::string_view text);

// Whether `name` is a zone of the system's time zone database.
bool knownTimeZone(std::string_view name);

// The name of the server's local zone, "UTC" when it has none.
std::string serverTimeZone();

// Every zone name of the database, sorted.
std::vector<std::string> timeZoneNames();

// The date in zone `zone` at Unix second `unixSeconds`; the zone must be
// known.
Date dateIn(std::string_view zone, std::int64_t unixSeconds);

// "dd/mm/yyyy HH:MM" on the wall clock of `zone` at Unix second
// `unixSeconds`.
std::string localDateTime(std::string_view zone, std::int64_t unixSeconds);

// The Unix second at which the wall clock of `zone` shows `minutes` after
// midnight of `d`; a time skipped by a clock change counts from the change,
// a repeated one is its first.
std::int64_t unixAt(std::string_view zone, Date d, int minutes);

// Whether the wall clock of `zone` ever shows `minutes` after midnight of
// `d`: false for a time that a clock change skips.
bool wallClockShows(std::string_view zone, Date d, int minutes);

// "HH:MM" of `minutes` after midnight (0 to 1440, the last "24:00").
std::string clockText(int minutes);

// Loads the time zone database now rather than on the first request.
void loadTimeZones();

}  // namespace crm::handlers
