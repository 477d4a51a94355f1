// The days of a series: weekly intervals, month ends, weekdays of the month
// that some months lack, the bounds, and the wall clock across a
// daylight-saving change.
#include "internal/calendar/series_dates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace crm::handlers {
namespace {

Date d(std::string_view iso) { return *parseIsoDate(iso); }

std::vector<std::string> isoDays(const SeriesDates& dates) {
    std::vector<std::string> out;
    for (const Date day : dates.days) out.push_back(isoDate(day));
    return out;
}

SeriesRule counted(Repeat repeat, std::string_view first, int count, int every = 1) {
    return SeriesRule{repeat, every, d(first), std::nullopt, count};
}
SeriesRule until(Repeat repeat, std::string_view first, std::string_view last, int every = 1) {
    return SeriesRule{repeat, every, d(first), d(last), 0};
}

TEST(SeriesDates, DaysOfEachRule) {
    struct Case {
        const char* name;
        SeriesRule rule;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"weekly",
         counted(Repeat::Weekly, "2027-01-01", 4),
         {"2027-01-01", "2027-01-08", "2027-01-15", "2027-01-22"}},
        {"every two weeks up to a day, that day included",
         until(Repeat::Weekly, "2027-01-01", "2027-02-12", 2),
         {"2027-01-01", "2027-01-15", "2027-01-29", "2027-02-12"}},
        {"every eight weeks",
         counted(Repeat::Weekly, "2027-01-01", 3, 8),
         {"2027-01-01", "2027-02-26", "2027-04-23"}},
        {"the 31st: each month's last day where it has none",
         counted(Repeat::MonthlyDay, "2027-01-31", 5),
         {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31"}},
        {"the 31st in a leap year",
         counted(Repeat::MonthlyDay, "2028-01-31", 2),
         {"2028-01-31", "2028-02-29"}},
        {"the 30th keeps the 30th after February",
         counted(Repeat::MonthlyDay, "2027-01-30", 3),
         {"2027-01-30", "2027-02-28", "2027-03-30"}},
        {"across the new year",
         counted(Repeat::MonthlyDay, "2027-11-15", 3),
         {"2027-11-15", "2027-12-15", "2028-01-15"}},
        {"second Tuesday",
         counted(Repeat::MonthlyWeekday, "2027-01-12", 3),
         {"2027-01-12", "2027-02-09", "2027-03-09"}},
        {"fourth Friday is in every month",
         counted(Repeat::MonthlyWeekday, "2027-01-22", 3),
         {"2027-01-22", "2027-02-26", "2027-03-26"}},
        {"fifth Friday skips the months without one",
         counted(Repeat::MonthlyWeekday, "2027-01-29", 4),
         {"2027-01-29", "2027-04-30", "2027-07-30", "2027-10-29"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dates = seriesDates(c.rule);
        ASSERT_TRUE(dates);
        EXPECT_EQ(isoDays(*dates), c.want);
    }
}

TEST(SeriesDates, FifthWeekdaySaysWhichMonthsItSkips) {
    auto dates = seriesDates(counted(Repeat::MonthlyWeekday, "2027-01-29", 4));
    ASSERT_TRUE(dates);
    using date::year;
    const std::vector<date::year_month> want{year{2027} / 2, year{2027} / 3, year{2027} / 5,
                                             year{2027} / 6, year{2027} / 8, year{2027} / 9};
    EXPECT_EQ(dates->skipped, want);

    // Up to an end date: a month without one after the last occurrence is no gap.
    dates = seriesDates(until(Repeat::MonthlyWeekday, "2027-01-29", "2027-05-31"));
    ASSERT_TRUE(dates);
    EXPECT_EQ(isoDays(*dates), (std::vector<std::string>{"2027-01-29", "2027-04-30"}));
    EXPECT_EQ(dates->skipped, (std::vector<date::year_month>{year{2027} / 2, year{2027} / 3}));
    EXPECT_EQ(weekdayOrdinal(d("2027-01-29")), 5u);
    EXPECT_EQ(weekdayOrdinal(d("2027-01-28")), 4u);
    EXPECT_EQ(weekdayOrdinal(d("2027-01-07")), 1u);
}

TEST(SeriesDates, Bounds) {
    struct Case {
        const char* name;
        SeriesRule rule;
        SeriesError want;
    };
    const Case cases[] = {
        {"every 0 weeks", counted(Repeat::Weekly, "2027-01-01", 4, 0), SeriesError::Every},
        {"every 9 weeks", counted(Repeat::Weekly, "2027-01-01", 4, 9), SeriesError::Every},
        {"53 occurrences", counted(Repeat::Weekly, "2027-01-01", 53), SeriesError::TooMany},
        {"an end date past 52 weekly", until(Repeat::Weekly, "2027-01-01", "2028-01-01"),
         SeriesError::TooMany},
        {"an end date past 52 monthly", until(Repeat::MonthlyDay, "2027-01-31", "2031-05-31"),
         SeriesError::TooMany},
        {"one occurrence", counted(Repeat::Weekly, "2027-01-01", 1), SeriesError::TooFew},
        {"an end date before the second", until(Repeat::Weekly, "2027-01-01", "2027-01-07"),
         SeriesError::TooFew},
        {"a fifth weekday whose end comes before the next",
         until(Repeat::MonthlyWeekday, "2027-01-29", "2027-03-31"), SeriesError::TooFew},
        {"an end date before the first", until(Repeat::Weekly, "2027-01-01", "2026-12-31"),
         SeriesError::UntilPast},
        {"no end", SeriesRule{Repeat::Weekly, 1, d("2027-01-01"), std::nullopt, 0},
         SeriesError::NoEnd},
        {"both ends", SeriesRule{Repeat::Weekly, 1, d("2027-01-01"), d("2027-03-01"), 4},
         SeriesError::NoEnd},
        {"a negative count", counted(Repeat::Weekly, "2027-01-01", -3), SeriesError::TooFew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dates = seriesDates(c.rule);
        ASSERT_FALSE(dates);
        EXPECT_EQ(dates.error(), c.want);
    }
    // The most a series holds: 52, by count or by end date; the interval
    // matters only weekly.
    EXPECT_EQ(seriesDates(counted(Repeat::Weekly, "2027-01-01", 52))->days.size(), 52u);
    EXPECT_EQ(seriesDates(until(Repeat::Weekly, "2027-01-01", "2027-12-30"))->days.size(), 52u);
    EXPECT_EQ(seriesDates(counted(Repeat::MonthlyDay, "2027-01-01", 52, 0))->days.size(), 52u);
    EXPECT_EQ(seriesDates(counted(Repeat::MonthlyWeekday, "2027-01-29", 52))->days.size(), 52u);
}

// New York moves its clocks on 14 March and 7 November 2027: a weekly
// appointment at 09:00 stays at 09:00 on the wall, so the hours between
// two occurrences are 7 x 24 less or more one.
TEST(SeriesDates, WallClockAcrossDaylightSaving) {
    constexpr int kNine = 9 * 60;
    const auto spring = seriesDates(counted(Repeat::Weekly, "2027-03-05", 3));
    ASSERT_TRUE(spring);
    std::vector<std::int64_t> at;
    for (const Date day : spring->days) at.push_back(unixAt("America/New_York", day, kNine));
    EXPECT_EQ(at[1] - at[0], 7 * 86400);
    EXPECT_EQ(at[2] - at[1], 7 * 86400 - 3600);
    EXPECT_EQ(localDateTime("America/New_York", at[0]), "05/03/2027 09:00");
    EXPECT_EQ(localDateTime("America/New_York", at[1]), "12/03/2027 09:00");
    EXPECT_EQ(localDateTime("America/New_York", at[2]), "19/03/2027 09:00");
    // 14:00 UTC before the change, 13:00 after it.
    EXPECT_EQ(at[1] % 86400, 14 * 3600);
    EXPECT_EQ(at[2] % 86400, 13 * 3600);

    const auto autumn = seriesDates(counted(Repeat::MonthlyDay, "2027-10-08", 2));
    ASSERT_TRUE(autumn);
    const std::int64_t october = unixAt("America/New_York", autumn->days[0], kNine);
    const std::int64_t november = unixAt("America/New_York", autumn->days[1], kNine);
    EXPECT_EQ(november - october, 31 * 86400 + 3600);
    EXPECT_EQ(localDateTime("America/New_York", november), "08/11/2027 09:00");
}

}  // namespace
}  // namespace crm::handlers
