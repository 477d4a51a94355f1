#include "internal/handlers/regulars/series_plan.hpp"

#include <algorithm>
#include <array>

#include "internal/calendar/local_time.hpp"
#include "internal/calendar/opening_hours.hpp"
#include "internal/i18n/format.hpp"

namespace crm::handlers {
namespace {

// Minutes an appointment takes where its service's duration says.
std::optional<int> lengthOf(const std::string& duration) { return parseDurationMinutes(duration); }

// Whether appointments at `a` and `b` (times of day) with lengths `aLength`
// and `bLength` overlap: the same start, or overlapping where both lengths
// are known. An appointment without a time (all day) overlaps nothing.
bool overlaps(const std::string& a, std::optional<int> aLength, const std::string& b,
              std::optional<int> bLength) {
    const auto aStart = parseTimeOfDay(a);
    const auto bStart = parseTimeOfDay(b);
    if (!aStart || !bStart) return false;
    if (*aStart == *bStart) return true;
    if (!aLength || !bLength) return false;
    return *aStart < *bStart + *bLength && *bStart < *aStart + *aLength;
}

// A number of up to four digits; nullopt for anything else.
std::optional<int> smallNumber(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

SeriesAsk readSeriesAsk(web::Request& r) {
    return {std::string(r.formValue("repeat")), std::string(r.formValue("every")),
            std::string(r.formValue("until")), std::string(r.formValue("count"))};
}

std::string_view repeatName(Repeat repeat) {
    switch (repeat) {
        case Repeat::Weekly:
            return "weekly";
        case Repeat::MonthlyDay:
            return "monthly_day";
        case Repeat::MonthlyWeekday:
            break;
    }
    return "monthly_weekday";
}

std::optional<SeriesRule> seriesRule(const SeriesAsk& ask, Date first, const i18n::Messages& t,
                                     templates::Refusals& refusals) {
    SeriesRule rule;
    rule.first = first;
    if (ask.repeat == "weekly") {
        rule.repeat = Repeat::Weekly;
    } else if (ask.repeat == "monthly_day") {
        rule.repeat = Repeat::MonthlyDay;
    } else if (ask.repeat == "monthly_weekday") {
        rule.repeat = Repeat::MonthlyWeekday;
    } else {
        refusals.refuse("repeat", std::string(t("series.error.repeat")));
    }
    if (rule.repeat == Repeat::Weekly) {
        const auto every = ask.every.empty() ? std::optional<int>(1) : smallNumber(ask.every);
        if (!every || *every < 1 || *every > kMaxEveryWeeks) {
            refusals.refuse("every", std::string(t("series.error.every")));
        } else {
            rule.everyWeeks = *every;
        }
    }
    if (!ask.until.empty() && !ask.count.empty()) {
        refusals.refuse("until", std::string(t("series.error.both_ends")));
    } else if (ask.until.empty() && ask.count.empty()) {
        refusals.refuse("count", std::string(t("series.error.no_end")));
    } else if (!ask.until.empty()) {
        if (const auto until = parseIsoDate(ask.until)) {
            rule.until = *until;
        } else {
            refusals.refuse("until", std::string(t("series.error.until")));
        }
    } else if (const auto count = smallNumber(ask.count)) {
        rule.count = *count;
    } else {
        refusals.refuse("count", t.format("series.error.count", {{"max", "52"}}));
    }
    if (refusals.any()) return std::nullopt;

    const auto dates = seriesDates(rule);
    if (dates) return rule;
    const std::string_view field = rule.until ? "until" : "count";
    switch (dates.error()) {
        case SeriesError::Every:
            refusals.refuse("every", std::string(t("series.error.every")));
            break;
        case SeriesError::NoEnd:
            refusals.refuse("count", std::string(t("series.error.no_end")));
            break;
        case SeriesError::TooFew:
            refusals.refuse(field, std::string(t("series.error.too_few")));
            break;
        case SeriesError::TooMany:
            refusals.refuse(field, t.format("series.error.too_many", {{"max", "52"}}));
            break;
        case SeriesError::UntilPast:
            refusals.refuse("until", std::string(t("series.error.until_past")));
            break;
    }
    return std::nullopt;
}

db::Result<SeriesPlan> planSeries(db::SeriesStore& store, std::int64_t accountID,
                                  const db::SeriesAppointment& origin, const SeriesRule& rule,
                                  const db::BookingPage& hours) {
    const auto dates = seriesDates(rule);
    SeriesPlan plan;
    if (!dates) return plan;
    plan.skipped = dates->skipped;
    std::vector<std::string> days;
    for (const Date day : dates->days) days.push_back(isoDate(day));
    const auto taken = store.onDays(accountID, origin.clientID, days, origin.scheduleID);
    if (!taken) return taken.error();
    // Hours that do not read close their weekday, as the booking page
    // treats them.
    std::array<bool, 7> openOn{};
    std::vector<Date> closedOn;
    if (hours.stored) {
        for (std::size_t wd = 0; wd < openOn.size(); ++wd) {
            const auto intervals = parseOpeningHours(hours.hours[wd]);
            openOn[wd] = intervals && !intervals->empty();
        }
        closedOn = parseClosedDays(hours.closedDays).value_or(std::vector<Date>{});
    } else {
        openOn.fill(true);
    }
    const auto length = lengthOf(origin.duration);
    for (std::size_t i = 0; i < dates->days.size(); ++i) {
        PlannedDay planned{dates->days[i], {}, false};
        for (const db::OtherAppointment& other : *taken) {
            if (other.planDate == days[i] &&
                overlaps(origin.time, length, other.time, lengthOf(other.duration))) {
                planned.clashes.push_back(other);
            }
        }
        const unsigned weekday = date::weekday{date::sys_days{dates->days[i]}}.c_encoding();
        planned.closed = !openOn[weekday] || std::find(closedOn.begin(), closedOn.end(),
                                                       dates->days[i]) != closedOn.end();
        plan.days.push_back(std::move(planned));
    }
    return plan;
}

std::string describeRule(const i18n::Messages& t, const SeriesRule& rule) {
    const unsigned weekday = date::weekday{date::sys_days{rule.first}}.c_encoding();
    const std::string weekdayName(i18n::weekdayName(t.language(), weekday));
    std::string repeat;
    switch (rule.repeat) {
        case Repeat::Weekly:
            repeat = t.count("series.rule.weekly", rule.everyWeeks, {{"weekday", weekdayName}});
            break;
        case Repeat::MonthlyDay:
            repeat = t.format("series.rule.monthly_day",
                              {{"day", std::to_string(static_cast<unsigned>(rule.first.day()))}});
            break;
        case Repeat::MonthlyWeekday:
            repeat =
                t.format("series.rule.monthly_weekday",
                         {{"nth", t("series.nth." + std::to_string(weekdayOrdinal(rule.first)))},
                          {"weekday", weekdayName}});
            break;
    }
    return repeat;
}

}  // namespace crm::handlers
