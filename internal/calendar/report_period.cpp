#include "internal/calendar/report_period.hpp"

#include <cstdio>

#include "internal/calendar/local_time.hpp"
#include "internal/i18n/messages.hpp"

namespace crm::handlers {

using namespace std::chrono;

std::optional<year_month_day> parseDate(std::string_view text) {
    const auto parsed = parseIsoDate(text);
    if (!parsed) return std::nullopt;
    return year_month_day{year{static_cast<int>(parsed->year())},
                          month{static_cast<unsigned>(parsed->month())},
                          day{static_cast<unsigned>(parsed->day())}};
}

std::string formatDate(year_month_day day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

base::Result<Period> readPeriod(const web::Request& r, year_month_day today,
                                i18n::Language language) {
    const i18n::Messages& t = i18n::messages(language);
    const year_month_day first{today.year(), today.month(), day{1}};
    const year_month_day last{year_month_day_last{today.year(), month_day_last{today.month()}}};
    Period p{first, last};
    if (const auto from = r.queryValue("from"); !from.empty()) {
        const auto parsed = parseDate(from);
        if (!parsed) return base::Error{std::string(t("report.invalid_date"))};
        p.from = *parsed;
    }
    if (const auto to = r.queryValue("to"); !to.empty()) {
        const auto parsed = parseDate(to);
        if (!parsed) return base::Error{std::string(t("report.invalid_date"))};
        p.to = *parsed;
    }
    if (sys_days(p.to) < sys_days(p.from))
        return base::Error{std::string(t("report.end_before_start"))};
    // A 29 February plus five years is no date; the day after it is.
    const year_month_day limit = p.from + kMaxPeriod;
    const sys_days latest = limit.ok() ? sys_days(limit) : sys_days(limit.year() / March / 1);
    if (sys_days(p.to) > latest) return base::Error{std::string(t("report.too_long"))};
    return p;
}

int periodDays(const Period& p) {
    return static_cast<int>((sys_days(p.to) - sys_days(p.from)).count()) + 1;
}

year_month_day todayIn(std::string_view zone, std::int64_t unixSeconds) {
    const Date d = dateIn(zone, unixSeconds);
    return year_month_day{year{static_cast<int>(d.year())}, month{static_cast<unsigned>(d.month())},
                          day{static_cast<unsigned>(d.day())}};
}

std::int64_t startOfDayIn(std::string_view zone, year_month_day d) {
    return unixAt(
        zone,
        Date{date::year{static_cast<int>(d.year())}, date::month{static_cast<unsigned>(d.month())},
             date::day{static_cast<unsigned>(d.day())}},
        0);
}

}  // namespace crm::handlers
