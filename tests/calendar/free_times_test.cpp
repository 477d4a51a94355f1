#include "internal/calendar/free_times.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crm::handlers {
namespace {

Date d(std::string_view iso) { return *parseIsoDate(iso); }

std::vector<Interval> hours(std::string_view text) { return *parseOpeningHours(text); }

// The starts as "HH:MM".
std::vector<std::string> texts(const std::vector<int>& starts) {
    std::vector<std::string> out;
    for (const int s : starts) out.push_back(clockText(s));
    return out;
}

std::vector<std::string> list(std::initializer_list<const char*> items) {
    return {items.begin(), items.end()};
}

TEST(OpeningHours, ReadsIntervalsAndClosedDays) {
    EXPECT_EQ(parseOpeningHours("09:00-12:00, 13:00-18:00"),
              (std::vector<Interval>{{540, 720}, {780, 1080}}));
    EXPECT_EQ(parseOpeningHours(" 13:00 - 18:00,09:00-12:00 "),
              (std::vector<Interval>{{540, 720}, {780, 1080}}));
    EXPECT_EQ(parseOpeningHours("22:00-24:00"), (std::vector<Interval>{{1320, 1440}}));
    EXPECT_EQ(parseOpeningHours(""), std::vector<Interval>{});
    EXPECT_EQ(parseOpeningHours("   "), std::vector<Interval>{});
    EXPECT_EQ(parseOpeningHours("09:00-12:00,12:00-13:00"),
              (std::vector<Interval>{{540, 720}, {720, 780}}));
    for (const std::string_view bad :
         {"9:00-12:00", "09:00", "09:00-", "12:00-09:00", "09:00-09:00", "09:00-12:00, 11:00-13:00",
          "24:00-24:00", "09:00-25:00", "09:00-12:00,", "abc", "09:00-12:00;13:00-14:00",
          "00:00-01:00,01:00-02:00,02:00-03:00,03:00-04:00,04:00-05:00,05:00-06:00,06:00-07:00,"
          "07:00-08:00,08:00-09:00"}) {
        SCOPED_TRACE(std::string(bad));
        EXPECT_EQ(parseOpeningHours(bad), std::nullopt);
    }
    EXPECT_EQ(formatOpeningHours(hours("13:00-18:00, 09:00-12:00")), "09:00-12:00, 13:00-18:00");
    EXPECT_EQ(formatOpeningHours(hours("20:00-24:00")), "20:00-24:00");

    EXPECT_EQ(parseClosedDays("2026-12-25, 2026-12-24,\n2026-12-25,"),
              (std::vector<Date>{d("2026-12-24"), d("2026-12-25")}));
    EXPECT_EQ(parseClosedDays(""), std::vector<Date>{});
    EXPECT_EQ(parseClosedDays("2026-02-30"), std::nullopt);
    EXPECT_EQ(parseClosedDays("25/12/2026"), std::nullopt);
    EXPECT_EQ(formatClosedDays({d("2026-12-24"), d("2026-12-25")}), "2026-12-24, 2026-12-25");
}

// A week open Monday to Friday 09:00-12:00 and 13:00-18:00, in UTC unless a
// case says otherwise; Monday 2026-12-14 at 06:00 is now.
struct Case {
    const char* name;
    BookingRules rules;
    const char* day;
    int service;
    std::vector<TakenTime> taken;
    std::vector<std::string> want;
    std::int64_t now = 0;  // 0: Monday 2026-12-14 06:00 UTC
    const char* zone = "UTC";
};

BookingRules week() {
    BookingRules r;
    for (unsigned day = 1; day <= 5; ++day) r.hours[day] = hours("09:00-12:00, 13:00-18:00");
    r.leadMinutes = 120;
    r.horizonDays = 60;
    r.stepMinutes = 30;
    r.bufferMinutes = 0;
    return r;
}

template <class Change>
BookingRules weekWith(Change change) {
    BookingRules r = week();
    change(r);
    return r;
}

void run(const Case& c) {
    SCOPED_TRACE(c.name);
    const std::int64_t now = c.now != 0 ? c.now : unixAt("UTC", d("2026-12-14"), 6 * 60);
    EXPECT_EQ(texts(freeStarts(c.rules, c.zone, now, d(c.day), c.service, c.taken)), c.want);
}

TEST(FreeTimes, IntervalsBreaksAndFit) {
    const Case cases[] = {
        {"both intervals, the break left out, the last start that still fits",
         week(),
         "2026-12-14",
         60,
         {},
         list({"09:00", "09:30", "10:00", "10:30", "11:00", "13:00", "13:30", "14:00", "14:30",
               "15:00", "15:30", "16:00", "16:30", "17:00"})},
        {"a service longer than the morning fits only in the afternoon, ending by closing",
         week(),
         "2026-12-15",
         200,
         {},
         list({"13:00", "13:30", "14:00", "14:30"})},
        {"a service longer than any interval fits nowhere", week(), "2026-12-15", 301, {}, {}},
        {"a weekday without hours", week(), "2026-12-20", 30, {}, {}},
        {"a step of 45 minutes counts from each interval's start",
         weekWith([](BookingRules& r) {
             r.stepMinutes = 45;
             r.hours[2] = hours("09:15-11:00");
         }),
         "2026-12-15",
         30,
         {},
         list({"09:15", "10:00"})},
        {"an interval to midnight",
         weekWith([](BookingRules& r) { r.hours[2] = hours("22:00-24:00"); }),
         "2026-12-15",
         60,
         {},
         list({"22:00", "22:30", "23:00"})},
        {"no service length offers nothing", week(), "2026-12-15", 0, {}, {}},
    };
    for (const Case& c : cases) run(c);
}

TEST(FreeTimes, ClosedDaysLeadTimeAndHorizon) {
    const std::int64_t at1015 = unixAt("UTC", d("2026-12-14"), 10 * 60 + 15);
    const std::int64_t at0700 = unixAt("UTC", d("2026-12-14"), 7 * 60);
    const Case cases[] = {
        {"a closed day",
         weekWith([](BookingRules& r) {
             r.closed = {d("2026-12-14"), d("2026-12-24")};
         }),
         "2026-12-24",
         30,
         {},
         {}},
        {"the day after a closed one is open",
         weekWith([](BookingRules& r) { r.closed = {d("2026-12-24")}; }),
         "2026-12-23",
         150,
         {},
         list({"09:00", "09:30", "13:00", "13:30", "14:00", "14:30", "15:00", "15:30"})},
        {"the lead time closes the morning",
         week(),
         "2026-12-14",
         60,
         {},
         list({"13:00", "13:30", "14:00", "14:30", "15:00", "15:30", "16:00", "16:30", "17:00"}),
         at1015},
        {"a start exactly the lead time away is offered",
         weekWith([](BookingRules& r) { r.hours[1] = hours("09:00-10:00"); }),
         "2026-12-14",
         30,
         {},
         list({"09:00", "09:30"}),
         at0700},
        {"no lead time: from now on",
         weekWith([](BookingRules& r) {
             r.leadMinutes = 0;
             r.hours[1] = hours("09:00-12:00");
         }),
         "2026-12-14",
         30,
         {},
         list({"10:30", "11:00", "11:30"}),
         at1015},
        {"a day before today", week(), "2026-12-11", 30, {}, {}},
        {"the horizon's last day",
         weekWith([](BookingRules& r) {
             r.horizonDays = 3;
             r.hours[4] = hours("09:00-10:00");
         }),
         "2026-12-17",
         30,
         {},
         list({"09:00", "09:30"})},
        {"a day past the horizon",
         weekWith([](BookingRules& r) { r.horizonDays = 3; }),
         "2026-12-18",
         30,
         {},
         {}},
        {"a horizon of 0 days is today alone",
         weekWith([](BookingRules& r) {
             r.horizonDays = 0;
             r.hours[2] = hours("09:00-10:00");
         }),
         "2026-12-15",
         30,
         {},
         {}},
    };
    for (const Case& c : cases) run(c);
}

TEST(FreeTimes, TakenTimesBlockTheirLengthAndBuffer) {
    const BookingRules morning =
        weekWith([](BookingRules& r) { r.hours[2] = hours("09:00-12:00"); });
    const BookingRules buffered = weekWith([](BookingRules& r) {
        r.hours[2] = hours("09:00-12:00");
        r.bufferMinutes = 15;
    });
    const Case cases[] = {
        {"a taken 45 minutes and the buffer after it, and after the new one",
         buffered,
         "2026-12-15",
         30,
         {{"10:00", 45}},
         list({"09:00", "11:00", "11:30"})},
        {"no buffer: the next start right after the taken one",
         morning,
         "2026-12-15",
         30,
         {{"10:00", 45}},
         list({"09:00", "09:30", "11:00", "11:30"})},
        {"a length unknown takes one step",
         morning,
         "2026-12-15",
         30,
         {{"10:00", std::nullopt}},
         list({"09:00", "09:30", "10:30", "11:00", "11:30"})},
        {"a time off the steps blocks the starts it overlaps",
         morning,
         "2026-12-15",
         30,
         {{"10:10", 20}},
         list({"09:00", "09:30", "10:30", "11:00", "11:30"})},
        {"seconds are read",
         morning,
         "2026-12-15",
         60,
         {{"10:00:00", 60}},
         list({"09:00", "11:00"})},
        {"times that do not read as HH:MM block nothing",
         morning,
         "2026-12-15",
         60,
         {{"", 60}, {"10h", 60}, {"25:00", 60}, {"9:30", 60}, {"all day", std::nullopt}},
         list({"09:00", "09:30", "10:00", "10:30", "11:00"})},
        {"a long service is kept off every start it would run into",
         morning,
         "2026-12-15",
         90,
         {{"11:00", 30}},
         list({"09:00", "09:30"})},
        {"an appointment before opening still runs into it",
         morning,
         "2026-12-15",
         30,
         {{"08:00", 90}},
         list({"09:30", "10:00", "10:30", "11:00", "11:30"})},
    };
    for (const Case& c : cases) run(c);
}

// New York's clocks go forward at 02:00 on 8 March 2026 and back at 02:00 on
// 1 November 2026; lengths and the lead time are real minutes across them.
TEST(FreeTimes, DaylightSavingChangesInNewYork) {
    const char* ny = "America/New_York";
    const BookingRules night = weekWith([](BookingRules& r) {
        r.hours[0] = hours("00:00-04:00");
        r.leadMinutes = 0;
    });
    const BookingRules earlyNight = weekWith([](BookingRules& r) {
        r.hours[0] = hours("00:00-03:00");
        r.leadMinutes = 120;
    });
    const std::int64_t saturdayNoon = unixAt(ny, d("2026-03-07"), 12 * 60);
    // 04:30 UTC is 00:30 EDT, an hour before the clocks go back.
    const std::int64_t beforeFallBack = unixAt("UTC", d("2026-11-01"), 4 * 60 + 30);
    const Case cases[] = {
        {"the skipped hour offers no start, and 03:00 ends by the 04:00 close",
         night,
         "2026-03-08",
         60,
         {},
         list({"00:00", "00:30", "01:00", "01:30", "03:00"}),
         saturdayNoon,
         ny},
        {"an appointment at 01:30 lasts into 03:30 on the new clock",
         night,
         "2026-03-08",
         60,
         {{"01:30", 60}},
         list({"00:00", "00:30"}),
         saturdayNoon,
         ny},
        {"the lead time in real hours across the repeated hour",
         earlyNight,
         "2026-11-01",
         60,
         {},
         list({"02:00"}),
         beforeFallBack,
         ny},
        {"the day after the change keeps the new offset",
         weekWith([](BookingRules& r) { r.hours[1] = hours("09:00-12:00"); }),
         "2026-03-09",
         60,
         {},
         list({"10:00", "10:30", "11:00"}),
         unixAt("UTC", d("2026-03-09"), 12 * 60),
         ny},
        {"today is the zone's: 03:30 UTC is still the 8th in New York",
         weekWith([](BookingRules& r) { r.horizonDays = 0; }),
         "2026-03-09",
         30,
         {},
         {},
         unixAt("UTC", d("2026-03-09"), 3 * 60 + 30),
         ny},
    };
    for (const Case& c : cases) run(c);
    EXPECT_FALSE(wallClockShows(ny, d("2026-03-08"), 2 * 60 + 30));
    EXPECT_TRUE(wallClockShows(ny, d("2026-11-01"), 60 + 30));
    EXPECT_EQ(bookableDays(night, ny, saturdayNoon).last, d("2026-05-06"));
}

}  // namespace
}  // namespace crm::handlers
