// Series over HTTP: the rule's form, the preview with its clashes, days
// left out, month ends and fifth weekdays, the wall clock across a
// daylight-saving change as the calendar feed shows it, the bounds, and
// the three scopes of a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/regulars/regulars_fixture.hpp"

namespace crm::testing {
namespace {

class SeriesPagesTest : public RegularsTest {
protected:
    struct Booked {
        Account account;
        std::int64_t customer = 0;
        std::int64_t service = 0;
        std::int64_t first = 0;
    };

    // An account in `zone` with an appointment of Ana's on `date` at `time`.
    Booked booked(const std::string& zone, const std::string& date, const std::string& time) {
        Booked b{signUpIn(zone)};
        b.customer = addCustomer(b.account.client, "Ana <Lú> & \"Co\"", "(11) 98765-4321");
        b.service = addService(b.account.client, "Corte", "45 min", 80);
        b.first = book(b.account.client, b.customer, b.service, date, time);
        return b;
    }

    HttpResponse ask(const Booked& b, const std::string& rule) {
        return form(b.account, "/agenda/series", "schedule_id=" + n(b.first) + "&" + rule);
    }

    // The days (and times) of the customer's appointments, in order.
    std::string days(const Booked& b) {
        return sql_->text(
            "SELECT group_concat(plan_date || ' ' || time || ' ' || status, ', ') "
            "FROM (SELECT * FROM scheduling WHERE customer_id = " +
            n(b.customer) + " ORDER BY plan_date, schedule_id) AS s");
    }

    std::int64_t occurrence(const Booked& b, int place) {
        return sql_->number(
            "SELECT sa.schedule_id FROM series_appointments sa WHERE "
            "sa.series_id = (SELECT series_id FROM series_appointments WHERE "
            "schedule_id = " +
            n(b.first) + ") AND sa.occurrence = " + std::to_string(place));
    }

    // The days of the preview's list, in order.
    static std::vector<std::string> previewDays(const std::string& page) {
        return between(page, "<li id=\"day-", "\"");
    }
};

TEST_F(SeriesPagesTest, EveryRouteNeedsASession) {
    for (const auto& [method, target] :
         {std::pair<std::string, std::string>{"GET", "/agenda/series/new?schedule_id=1"},
          {"POST", "/agenda/series"},
          {"GET", "/agenda/1/series"},
          {"POST", "/agenda/1/series"}}) {
        SCOPED_TRACE(method + " " + target);
        const auto res = send(method, target, "", "schedule_id=1");
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
    }
}

// The business's booking hours close a weekday without hours and the days
// it keeps closed; a business that never saved its booking page closes none.
TEST_F(SeriesPagesTest, PreviewMarksTheDaysTheBookingHoursClose) {
    const Booked b = booked("America/Sao_Paulo", "2026-12-18", "09:30");
    auto res = ask(b, "repeat=weekly&every=1&count=3");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(res.body.find("The booking hours are closed that day"), std::string::npos);

    // Open Monday to Thursday only, and closed on 1 January.
    const std::string hours = "client_id=" + n(b.account.client) +
                              "&hours_mon=09%3A00-18%3A00&hours_tue=09%3A00-18%3A00"
                              "&hours_wed=09%3A00-18%3A00&hours_thu=09%3A00-18%3A00"
                              "&hours_fri=&hours_sat=&hours_sun=&closed=2027-01-01";
    ASSERT_EQ(form(b.account, "/settings/booking", hours).status, 302);
    res = ask(b, "repeat=weekly&every=1&count=3");
    ASSERT_EQ(res.status, 200) << res.body;
    for (const std::string day : {"2026-12-25", "2027-01-01"}) {
        const std::string item = inside(res.body, "<li id=\"day-" + day + "\"", "</li>");
        EXPECT_NE(item.find("The booking hours are closed that day"), std::string::npos) << item;
        EXPECT_NE(item.find("name=\"skip\" value=\"" + day + "\" checked>"), std::string::npos);
    }

    // Thursdays are open, but 31 December is a day kept closed.
    const Booked thursday = booked("America/Sao_Paulo", "2026-12-24", "10:00");
    ASSERT_EQ(form(thursday.account, "/settings/booking",
                   "client_id=" + n(thursday.account.client) +
                       "&hours_thu=09%3A00-18%3A00&closed=2026-12-31")
                  .status,
              302);
    res = ask(thursday, "repeat=weekly&every=1&count=3");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(inside(res.body, "<li id=\"day-2027-01-07\"", "</li>").find("closed that day"),
              std::string::npos);
    EXPECT_NE(inside(res.body, "<li id=\"day-2026-12-31\"", "</li>").find("closed that day"),
              std::string::npos);
}

TEST_F(SeriesPagesTest, PreviewShowsClashesAndTheSeriesLeavesOutWhatWasChosen) {
    const Booked b = booked("America/Sao_Paulo", "2026-12-18", "09:30");
    const auto bia = addCustomer(b.account.client, "Bia", "");
    // 09:45 overlaps 45 minutes from 09:30; 10:15 does not; another business
    // never clashes; a cancelled appointment holds no time.
    book(b.account.client, bia, b.service, "2027-01-01", "09:45");
    book(b.account.client, bia, b.service, "2027-01-15", "10:15");
    book(b.account.client, bia, b.service, "2027-01-29", "09:30", "cancelled");
    book(addClient(b.account, "Other"), bia, b.service, "2027-01-29", "09:30");

    auto res = get(port_, "/agenda/series/new?schedule_id=" + n(b.first), b.account.session);
    ASSERT_EQ(res.status, 200);
    for (const std::string want :
         {"<strong class=\"customer\">Ana &lt;Lú&gt; &amp; &#34;Co&#34;</strong>",
          "value=\"weekly\" checked> Every week, or every few weeks, on Friday",
          "value=\"monthly_day\"> every month on day 18 (the month&#39;s last day where it has "
          "none)",
          "value=\"monthly_weekday\"> every month on the third Friday",
          "<input type=\"number\" id=\"count\" name=\"count\" min=\"2\" max=\"52\" "
          "inputmode=\"numeric\" value=\"10\">",
          "<meta name=\"viewport\""}) {
        EXPECT_NE(res.body.find(want), std::string::npos) << want;
    }

    const std::int64_t before = count("scheduling", "client_id = " + n(b.account.client));
    res = ask(b, "repeat=weekly&every=2&count=4");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(previewDays(res.body),
              (std::vector<std::string>{"2026-12-18", "2027-01-01", "2027-01-15", "2027-01-29"}));
    EXPECT_NE(res.body.find("every 2 weeks on Friday · 4 appointments"), std::string::npos);
    const std::string clash = inside(res.body, "<li id=\"day-2027-01-01\"", "</li>");
    EXPECT_NE(clash.find("<span class=\"series-clash\">Clashes with Bia at 09:45</span>"),
              std::string::npos);
    EXPECT_NE(clash.find("name=\"skip\" value=\"2027-01-01\" checked>"), std::string::npos);
    for (const std::string day : {"2027-01-15", "2027-01-29"}) {
        const std::string item = inside(res.body, "<li id=\"day-" + day + "\"", "</li>");
        EXPECT_EQ(item.find("clash"), std::string::npos) << item;
        EXPECT_NE(item.find("name=\"skip\" value=\"" + day + "\">"), std::string::npos);
    }
    EXPECT_EQ(count("scheduling", "client_id = " + n(b.account.client)),
              before);  // a preview stores nothing
    EXPECT_EQ(count("series", "client_id = " + n(b.account.client)), 0);

    res = ask(b, "repeat=weekly&every=2&count=4&confirm=1&skip=2027-01-01");
    ASSERT_EQ(res.status, 302) << res.body;
    EXPECT_EQ(res.header("Location"), "/agenda/" + n(b.first) + "/series?made=3");
    EXPECT_EQ(days(b),
              "2026-12-18 09:30 pending, 2027-01-15 09:30 pending, "
              "2027-01-29 09:30 pending");
    EXPECT_EQ(count("series_appointments",
                    "series_id = (SELECT series_id FROM series WHERE client_id = " +
                        n(b.account.client) + ")"),
              3);
    // Ordinary appointments: the record pages list them.
    const std::string scheduling = get(port_, "/scheduling", b.account.session).body;
    EXPECT_NE(scheduling.find("2027-01-29"), std::string::npos);

    res = get(port_, "/agenda/" + n(b.first) + "/series?made=3", b.account.session);
    ASSERT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("Series made: 3 appointments."), std::string::npos);
    EXPECT_EQ(between(res.body, "<li id=\"occurrence-", "\"").size(), 3u);
    // Asked again, the appointment opens its series.
    res = get(port_, "/agenda/series/new?schedule_id=" + n(b.first), b.account.session);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), "/agenda/" + n(b.first) + "/series");
    res = ask(b, "repeat=weekly&every=1&count=3&confirm=1");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("This appointment is already in a series."), std::string::npos);
    EXPECT_EQ(count("series", "client_id = " + n(b.account.client)), 1);
}

TEST_F(SeriesPagesTest, MonthEndsAndFifthWeekdays) {
    Booked b = booked("America/Sao_Paulo", "2027-01-31", "10:00");
    auto res = ask(b, "repeat=monthly_day&count=4");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(previewDays(res.body),
              (std::vector<std::string>{"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30"}));
    ASSERT_EQ(ask(b, "repeat=monthly_day&count=4&confirm=1").status, 302);
    EXPECT_EQ(days(b),
              "2027-01-31 10:00 pending, 2027-02-28 10:00 pending, "
              "2027-03-31 10:00 pending, 2027-04-30 10:00 pending");

    b = booked("America/Sao_Paulo", "2027-01-29", "10:00");
    res = ask(b, "repeat=monthly_weekday&until=2027-08-31");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(previewDays(res.body),
              (std::vector<std::string>{"2027-01-29", "2027-04-30", "2027-07-30"}));
    EXPECT_NE(res.body.find("<p class=\"notice\" id=\"skipped-months\">No fifth Friday in "
                            "February 2027, March 2027, May 2027, June 2027: the series skips "
                            "those months.</p>"),
              std::string::npos);
}

// New York moves its clocks on 14 March 2027: the occurrences stay at 09:00
// on the wall, so the feed's UTC times move by an hour.
TEST_F(SeriesPagesTest, WallClockKeptAcrossDaylightSavingInTheFeed) {
    const Booked b = booked("America/New_York", "2027-03-05", "09:00");
    ASSERT_EQ(ask(b, "repeat=weekly&count=3&confirm=1").status, 302);
    EXPECT_EQ(days(b),
              "2027-03-05 09:00 pending, 2027-03-12 09:00 pending, "
              "2027-03-19 09:00 pending");
    ASSERT_EQ(post(port_, "/settings/feed", "", b.account.session).status, 302);
    const std::string token =
        sql_->text("SELECT feed_token FROM account_settings WHERE account_id = " + n(b.account.id));
    const auto feed = get(port_, "/calendar/" + token + ".ics");
    ASSERT_EQ(feed.status, 200);
    EXPECT_EQ(
        between(feed.body, "DTSTART:", "\r\n"),
        (std::vector<std::string>{"20270305T140000Z", "20270312T140000Z", "20270319T130000Z"}));
}

TEST_F(SeriesPagesTest, BadRulesAreRefusedAndStoreNothing) {
    const Booked b = booked("America/Sao_Paulo", "2026-12-18", "09:30");
    const Account other = signUpIn("America/Sao_Paulo");
    struct Case {
        const char* rule;
        const char* field;
        const char* error;
    };
    const Case cases[] = {
        {"repeat=weekly&every=0&count=4", "every", "Every 1 to 8 weeks."},
        {"repeat=weekly&every=9&count=4", "every", "Every 1 to 8 weeks."},
        {"repeat=weekly&every=two&count=4", "every", "Every 1 to 8 weeks."},
        {"repeat=weekly&count=53", "count", "A series holds 52 appointments at most."},
        {"repeat=weekly&count=1000", "count", "A series holds 52 appointments at most."},
        {"repeat=weekly&until=2027-12-18", "until", "A series holds 52 appointments at most."},
        {"repeat=monthly_day&until=2031-12-18", "until", "A series holds 52 appointments at most."},
        {"repeat=weekly&count=1", "count", "a series needs two at least"},
        {"repeat=weekly&until=2026-12-20", "until", "a series needs two at least"},
        {"repeat=weekly&until=2026-12-01", "until", "The last day is before this appointment."},
        {"repeat=weekly&until=2027-02-30", "until", "Give the last day as a date."},
        {"repeat=weekly&until=2027-02-01&count=3", "until", "not both"},
        {"repeat=weekly", "count", "Give the last day or how many appointments."},
        {"repeat=daily&count=3", "repeat", "Choose how it repeats."},
        {"count=3", "repeat", "Choose how it repeats."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        for (const char* confirm : {"", "&confirm=1"}) {
            const auto res = ask(b, std::string(c.rule) + confirm);
            EXPECT_EQ(res.status, 400);
            EXPECT_NE(inside(res.body, "id=\"" + std::string(c.field) + "-error\">", "</p>")
                          .find(c.error),
                      std::string::npos)
                << res.body;
        }
    }
    // Every further day left out leaves nothing to make.
    auto res = ask(b, "repeat=weekly&count=2&confirm=1&skip=2026-12-25");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("there is nothing to make"), std::string::npos);
    // Another account's appointment, or none, is not found.
    for (const std::string& id : {n(book(other.client, addCustomer(other.client, "Cy", ""),
                                         addService(other.client, "S"), "2026-12-18", "10:00")),
                                  std::string("0"), std::string("x")}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(form(b.account, "/agenda/series",
                       "schedule_id=" + id + "&repeat=weekly&count=3&confirm=1")
                      .status,
                  404);
        EXPECT_EQ(get(port_, "/agenda/series/new?schedule_id=" + id, b.account.session).status,
                  404);
    }
    // An appointment without a real date cannot start one.
    const auto undated = book(b.account.client, b.customer, b.service, "18/12/2026", "09:00");
    res = form(b.account, "/agenda/series",
               "schedule_id=" + n(undated) + "&repeat=weekly&count=3&confirm=1");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("has no valid date"), std::string::npos);
    EXPECT_EQ(count("series", "client_id = " + n(b.account.client)), 0);
    EXPECT_EQ(count("series_appointments",
                    "schedule_id IN (SELECT schedule_id FROM scheduling "
                    "WHERE customer_id = " +
                        n(b.customer) + ")"),
              0);
    EXPECT_EQ(count("scheduling", "customer_id = " + n(b.customer)), 2);
}

TEST_F(SeriesPagesTest, ThisOneThisAndTheFollowingAndAll) {
    const Booked b = booked("America/Sao_Paulo", "2027-01-01", "10:00");
    ASSERT_EQ(ask(b, "repeat=weekly&count=4&confirm=1").status, 302);
    const std::int64_t second = occurrence(b, 2);
    const std::int64_t third = occurrence(b, 3);
    ASSERT_EQ(form(b.account, "/agenda/" + n(b.first) + "/status", "status=done").status, 200);

    // The page asks which appointments before it changes any.
    auto res = get(port_, "/agenda/" + n(second) + "/series", b.account.session);
    ASSERT_EQ(res.status, 200);
    for (const std::string want : {"value=\"one\"> This one",
                                   "value=\"following\"> This and the "
                                   "following",
                                   "value=\"all\"> All of the series"}) {
        EXPECT_NE(res.body.find(want), std::string::npos) << want;
    }
    res = form(b.account, "/agenda/" + n(second) + "/series",
               "action=change&plan_date=2027-01-08&time=11:00");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("id=\"scope-error\">Choose which appointments"), std::string::npos);
    EXPECT_NE(res.body.find("id=\"time\" name=\"time\" value=\"11:00\""), std::string::npos);

    // This one: the second to 11:00.
    res = form(b.account, "/agenda/" + n(second) + "/series",
               "scope=one&action=change&plan_date=2027-01-08&time=11:00");
    ASSERT_EQ(res.status, 302) << res.body;
    EXPECT_EQ(res.header("Location"), "/agenda/" + n(second) + "/series?changed=1&done=0");
    EXPECT_EQ(days(b),
              "2027-01-01 10:00 done, 2027-01-08 11:00 pending, "
              "2027-01-15 10:00 pending, 2027-01-22 10:00 pending");
    // This and the following, from the third: a day later, each.
    res = form(b.account, "/agenda/" + n(third) + "/series",
               "scope=following&action=change&plan_date=2027-01-16&time=10:00");
    ASSERT_EQ(res.status, 302) << res.body;
    EXPECT_EQ(days(b),
              "2027-01-01 10:00 done, 2027-01-08 11:00 pending, "
              "2027-01-16 10:00 pending, 2027-01-23 10:00 pending");
    // All: cancelled, but the one done.
    res = form(b.account, "/agenda/" + n(third) + "/series", "scope=all&action=cancel");
    ASSERT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), "/agenda/" + n(third) + "/series?changed=3&done=1");
    EXPECT_EQ(days(b),
              "2027-01-01 10:00 done, 2027-01-08 11:00 cancelled, "
              "2027-01-16 10:00 cancelled, 2027-01-23 10:00 cancelled");
    res = get(port_, "/agenda/" + n(third) + "/series?changed=3&done=1", b.account.session);
    EXPECT_NE(res.body.find("3 appointments changed. 1 already done was left as it was."),
              std::string::npos);

    // Nothing changed, a bad time, another account, or no series.
    res = form(b.account, "/agenda/" + n(second) + "/series",
               "scope=one&action=change&plan_date=2027-01-08&time=11:00");
    EXPECT_EQ(res.status, 400);
    res = form(b.account, "/agenda/" + n(second) + "/series",
               "scope=one&action=change&plan_date=2027-01-08&time=25:00");
    EXPECT_EQ(res.status, 400);
    const Account other = signUpIn("America/Sao_Paulo");
    EXPECT_EQ(form(other, "/agenda/" + n(second) + "/series", "scope=all&action=cancel").status,
              404);
    EXPECT_EQ(get(port_, "/agenda/" + n(second) + "/series", other.session).status, 404);
    const auto alone = book(b.account.client, b.customer, b.service, "2027-03-01", "10:00");
    EXPECT_EQ(form(b.account, "/agenda/" + n(alone) + "/series", "scope=all&action=cancel").status,
              404);
    res = get(port_, "/agenda/" + n(alone) + "/series", b.account.session);
    EXPECT_NE(res.body.find("<p class=\"notice\" id=\"no-series\">"), std::string::npos);
    EXPECT_NE(res.body.find("href=\"/agenda/series/new?schedule_id=" + n(alone) + "\""),
              std::string::npos);
}

// The agenda marks each occurrence with its place in the series, and its
// cancel asks which of them; an appointment in no series offers to repeat.
TEST_F(SeriesPagesTest, AgendaMarksOccurrencesAndAsksBeforeCancelling) {
    const Booked b = booked("America/Sao_Paulo", "2026-12-18", "16:00");
    const auto alone = book(b.account.client, b.customer, b.service, "2026-12-19", "16:00");
    ASSERT_EQ(ask(b, "repeat=weekly&count=3&confirm=1").status, 302);
    const std::int64_t second = occurrence(b, 2);
    const std::string page = agenda(b.account, "?days=14");
    std::string row = appointmentMarkup(page, second);
    EXPECT_NE(row.find("<a class=\"series-mark\" href=\"/agenda/" + n(second) +
                       "/series\">Series 2 of 3</a>"),
              std::string::npos)
        << row;
    EXPECT_NE(row.find("<a class=\"ask-scope\" href=\"/agenda/" + n(second) + "/series#change\""),
              std::string::npos);
    EXPECT_EQ(row.find("value=\"cancelled\""), std::string::npos);
    row = appointmentMarkup(page, alone);
    EXPECT_NE(row.find("href=\"/agenda/series/new?schedule_id=" + n(alone) + "\">Repeat</a>"),
              std::string::npos);
    EXPECT_NE(row.find("name=\"status\" value=\"cancelled\""), std::string::npos);
    // The status button's answer carries the marks too.
    const auto res = form(b.account, "/agenda/" + n(second) + "/status", "status=confirmed");
    EXPECT_NE(res.body.find("Series 2 of 3"), std::string::npos);
}

}  // namespace
}  // namespace crm::testing
