#include "internal/handlers/report_period.hpp"

#include <charconv>
#include <cstdio>

namespace crm::handlers {

using namespace std::chrono;

std::optional<year_month_day> parseDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    const auto digits = [&](std::size_t at, std::size_t n, auto& out) {
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
        }
        return std::from_chars(text.data() + at, text.data() + at + n, out).ec == std::errc();
    };
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return std::nullopt;
    const year_month_day day{year{y}, month{m}, std::chrono::day{d}};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::string formatDate(year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::variant<Period, std::string_view> readPeriod(const web::Request& r, year_month_day today) {
    const year_month_day first{today.year(), today.month(), day{1}};
    const year_month_day last{year_month_day_last{today.year(), month_day_last{today.month()}}};
    Period p{first, last};
    if (const auto from = r.queryValue("from"); !from.empty()) {
        const auto parsed = parseDate(from);
        if (!parsed) return std::string_view("Invalid date");
        p.from = *parsed;
    }
    if (const auto to = r.queryValue("to"); !to.empty()) {
        const auto parsed = parseDate(to);
        if (!parsed) return std::string_view("Invalid date");
        p.to = *parsed;
    }
    if (sys_days(p.to) < sys_days(p.from))
        return std::string_view("The end comes before the start");
    // A 29 February plus five years is no date; the day after it is.
    const year_month_day limit = p.from + kMaxPeriod;
    const sys_days latest = limit.ok() ? sys_days(limit) : sys_days(limit.year() / March / 1);
    if (sys_days(p.to) > latest) return std::string_view("A report covers 5 years at most");
    return p;
}

int periodDays(const Period& p) {
    return static_cast<int>((sys_days(p.to) - sys_days(p.from)).count()) + 1;
}

std::int64_t startOfDay(year_month_day day) {
    return duration_cast<seconds>(sys_days(day).time_since_epoch()).count();
}

year_month_day todayUtc() { return year_month_day{floor<days>(system_clock::now())}; }

}  // namespace crm::handlers
