#include "internal/calendar/local_time.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>
#include <stdexcept>

namespace crm::handlers {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number written by `text`, which holds digits only (at most 9).
int digitsValue(std::string_view text) {
    int v = 0;
    for (const char c : text) v = v * 10 + (c - '0');
    return v;
}

bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// The zone of `name`, or null when the database has none of that name.
const date::time_zone* zoneOf(std::string_view name) {
    // Files of the system's zone folder that are no zone names of their own.
    if (name == "localtime" || name == "posixrules" || name == "Factory") return nullptr;
    try {
        return date::locate_zone(name);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// The zone of `name`, UTC when there is none: callers check names before
// they store them, but the database may lose a zone in an update.
const date::time_zone* zoneOrUtc(std::string_view name) {
    const date::time_zone* tz = zoneOf(name);
    return tz != nullptr ? tz : date::locate_zone("UTC");
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// "min", "mins", "minute(s)", "minuto(s)" or "m", any letter case.
bool isMinuteWord(std::string_view word) {
    std::string lower;
    for (const char c : word) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return lower == "m" || lower == "min" || lower == "mins" || lower == "minute" ||
           lower == "minutes" || lower == "minuto" || lower == "minutos";
}

// A day holds at most 24 hours of work; more is no duration we believe.
constexpr int kMaxMinutes = 24 * 60;

std::optional<int> bounded(int minutes) {
    if (minutes <= 0 || minutes > kMaxMinutes) return std::nullopt;
    return minutes;
}

}  // namespace

std::optional<Date> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
    if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return std::nullopt;
    const Date date{date::year{digitsValue(y)}, date::month{static_cast<unsigned>(digitsValue(m))},
                    date::day{static_cast<unsigned>(digitsValue(d))}};
    if (!date.ok()) return std::nullopt;
    return date;
}

std::string isoDate(Date d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

std::string brazilianDate(Date d) {
    return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(d.day()),
                       static_cast<unsigned>(d.month()), static_cast<int>(d.year()));
}

Date addDays(Date d, int days) { return Date{date::sys_days{d} + date::days{days}}; }

std::optional<int> parseTimeOfDay(std::string_view text) {
    if (text.size() != 5 && text.size() != 8) return std::nullopt;
    if (text[2] != ':' || (text.size() == 8 && text[5] != ':')) return std::nullopt;
    const auto h = text.substr(0, 2), m = text.substr(3, 2);
    if (!allDigits(h) || !allDigits(m)) return std::nullopt;
    if (text.size() == 8 && (!allDigits(text.substr(6, 2)) || digitsValue(text.substr(6)) > 59)) {
        return std::nullopt;
    }
    const int hours = digitsValue(h), minutes = digitsValue(m);
    if (hours > 23 || minutes > 59) return std::nullopt;
    return hours * 60 + minutes;
}

std::optional<int> parseDurationMinutes(std::string_view text) {
    text = trimmed(text);
    std::size_t i = 0;
    while (i < text.size() && isDigit(text[i])) ++i;
    const std::string_view first = text.substr(0, i);
    if (!allDigits(first) || first.size() > 4) return std::nullopt;
    const int number = digitsValue(first);
    std::string_view rest = trimmed(text.substr(i));
    if (rest.empty()) return bounded(number);
    if (isMinuteWord(rest)) return bounded(number);
    if (rest[0] == ':') {
        rest.remove_prefix(1);
        if (rest.size() != 2 || !allDigits(rest) || digitsValue(rest) > 59) return std::nullopt;
        return bounded(number * 60 + digitsValue(rest));
    }
    if (rest[0] != 'h' && rest[0] != 'H') return std::nullopt;
    rest = trimmed(rest.substr(1));
    if (rest.empty()) return bounded(number * 60);
    std::size_t j = 0;
    while (j < rest.size() && isDigit(rest[j])) ++j;
    const std::string_view minutes = rest.substr(0, j);
    if (!allDigits(minutes) || minutes.size() > 2 || digitsValue(minutes) > 59) {
        return std::nullopt;
    }
    const std::string_view unit = trimmed(rest.substr(j));
    if (!unit.empty() && !isMinuteWord(unit)) return std::nullopt;
    return bounded(number * 60 + digitsValue(minutes));
}

bool knownTimeZone(std::string_view name) {
    // The database names zones in ASCII letters, digits, '/', '_', '-', '+'.
    if (name.empty() || name.size() > 64) return false;
    return zoneOf(name) != nullptr;
}

std::string serverTimeZone() {
    try {
        return std::string(date::current_zone()->name());
    } catch (const std::runtime_error&) {
        return "UTC";
    }
}

std::vector<std::string> timeZoneNames() {
    std::vector<std::string> names;
    for (const auto& zone : date::get_tzdb().zones) {
        if (zoneOf(zone.name()) != nullptr) names.emplace_back(zone.name());
    }
    return names;
}

Date dateIn(std::string_view zone, std::int64_t unixSeconds) {
    const date::sys_seconds instant{std::chrono::seconds{unixSeconds}};
    const auto local = zoneOrUtc(zone)->to_local(instant);
    return Date{date::floor<date::days>(local)};
}

std::string localDateTime(std::string_view zone, std::int64_t unixSeconds) {
    const date::sys_seconds instant{std::chrono::seconds{unixSeconds}};
    const auto local = zoneOrUtc(zone)->to_local(instant);
    const auto day = date::floor<date::days>(local);
    const date::hh_mm_ss clock{local - day};
    return fmt::format("{} {:02}:{:02}", brazilianDate(Date{day}), clock.hours().count(),
                       clock.minutes().count());
}

std::int64_t unixAt(std::string_view zone, Date d, int minutes) {
    const date::local_seconds local{date::local_days{d} + std::chrono::minutes{minutes}};
    const date::time_zone* tz = zoneOrUtc(zone);
    const auto info = tz->get_info(local);
    date::sys_seconds instant;
    if (info.result == date::local_info::nonexistent) {
        instant = info.second.begin;
    } else {
        instant = tz->to_sys(local, date::choose::earliest);
    }
    return instant.time_since_epoch().count();
}

bool wallClockShows(std::string_view zone, Date d, int minutes) {
    const date::local_seconds local{date::local_days{d} + std::chrono::minutes{minutes}};
    return zoneOrUtc(zone)->get_info(local).result != date::local_info::nonexistent;
}

std::string clockText(int minutes) {
    return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60);
}

void loadTimeZones() { (void)date::get_tzdb(); }

}  // namespace crm::handlers
