// What a business's booking page refuses, against the server binary: every
// bad input (400, nothing stored), the robots' field, the budgets per
// address and per business (429 with Retry-After), and many customers
// choosing one time at once (one booking, every other 409).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/http/booking/booking_fixture.hpp"

namespace crm::testing {
namespace {

class BookingRefusalsTest : public BookingTest {
protected:
    struct Shop {
        Account owner;
        std::int64_t cut = 0;  // 30 minutes
        std::string slug;
    };
    Shop shop(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        Shop s;
        s.owner = owner();
        s.cut = addService(s.owner.client, "Corte", "30", 20);
        s.slug = freshSlug("refuse");
        std::vector<std::pair<std::string, std::string>> fields{{"bookable_" + n(s.cut), "1"},
                                                                {"minutes_" + n(s.cut), "30"}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        openPage(s.owner, s.owner.client, s.slug, fields);
        return s;
    }
    std::int64_t bookingsOf(const Shop& s) {
        return count("SELECT count(*) FROM scheduling WHERE client_id = " + n(s.owner.client));
    }
};

TEST_F(BookingRefusalsTest, EveryBadInputAnswers400AndStoresNothing) {
    const Shop s = shop({{"closed", "2026-12-24"}, {"lead_minutes", "600"}});
    // A service whose length is unknown, and one the owner unticked.
    const auto hidden = addService(s.owner.client, "Escova", "sob consulta", 20);
    const auto unticked = addService(s.owner.client, "Barba", "30", 20);
    openPage(s.owner, s.owner.client, s.slug,
             {{"closed", "2026-12-24"},
              {"lead_minutes", "600"},
              {"bookable_" + n(s.cut), "1"},
              {"minutes_" + n(s.cut), "30"},
              {"minutes_" + n(unticked), "30"}});
    const auto them = owner();
    const auto theirs = addService(them.client, "Barba", "30", 20);
    const std::int64_t customers = count("SELECT count(*) FROM customers");
    const std::string service = "Choose one of the services of this page";
    const std::string day = "Choose a day from 2026-12-18 to 2027-02-16";
    const std::string time = "That time cannot be booked: choose one of the free times";
    const std::string name = "Write your name (up to 100 characters)";
    const std::string phone = "Write your phone number with its area code (up to 30 characters)";
    struct Case {
        std::string form;
        std::string message;
        std::string field;  // beside which the refusal is, or "" above the picker
    };
    const std::string ok = "&date=2026-12-19&time=10:00&name=Ana&phone=11987654321";
    const Case cases[] = {
        {"service=" + n(hidden) + ok, service, ""},
        {"service=" + n(unticked) + ok, service, ""},
        {"service=" + n(theirs) + ok, service, ""},
        {"service=abc" + ok, service, ""},
        {"service=" + ok, service, ""},
        {"service=-1" + ok, service, ""},
        {bookingForm(s.cut, "2026-12-17", "10:00"), day, ""},
        {bookingForm(s.cut, "2027-02-17", "10:00"), day, ""},
        {bookingForm(s.cut, "2026-02-30", "10:00"), day, ""},
        {bookingForm(s.cut, "", "10:00"), day, ""},
        {bookingForm(s.cut, "2026-12-20", "10:00"), time, "time"},  // Sunday
        {bookingForm(s.cut, "2026-12-24", "10:00"), time, "time"},  // closed
        {bookingForm(s.cut, "2026-12-18", "10:00"), time, "time"},  // within the 10-hour lead
        {bookingForm(s.cut, "2026-12-19", "09:15"), time, "time"},  // off the steps
        {bookingForm(s.cut, "2026-12-19", "12:00"), time, "time"},  // the break
        {bookingForm(s.cut, "2026-12-19", "17:45"), time, "time"},
        {bookingForm(s.cut, "2026-12-19", "18:00"), time, "time"},  // would end after closing
        {bookingForm(s.cut, "2026-12-19", "08:30"), time, "time"},
        {bookingForm(s.cut, "2026-12-19", "9:00"), time, "time"},
        {bookingForm(s.cut, "2026-12-19", "10:00:00"), time, "time"},
        {bookingForm(s.cut, "2026-12-19", ""), time, "time"},
        {bookingForm(s.cut, "2026-12-19", "10:00", ""), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "   "), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", std::string(101, 'a')), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", std::string("Ana\0Bia", 7)), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana\nBia"), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana \xC3"), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "\xED\xA0\x80"), name, "name"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana", ""), phone, "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana", "call me"), phone, "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana", "1234567"), phone, "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana", "1234567890123456"), phone, "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana", "11 98765-4321 ramal 20"), phone,
         "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00", "Ana",
                     "(11) 98765-4321" + std::string(16, ' ') + "1"),
         phone, "phone"},
        {bookingForm(s.cut, "2026-12-19", "10:00") + "&note=" + std::string(501, 'x'),
         "The note holds up to 500 characters", "note"},
        {bookingForm(s.cut, "2026-12-19", "10:00") + "&note=%01",
         "The note holds up to 500 characters", "note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.substr(0, 120));
        const auto res = book(s.slug, c.form);
        EXPECT_EQ(res.status, 400) << res.body.substr(0, 300);
        const std::string where =
            c.field.empty() ? std::string("role=\"alert\"") : "id=\"" + c.field + "-error\"";
        EXPECT_NE(res.body.find("<p class=\"error\" " + where + ">" + c.message + "</p>"),
                  std::string::npos)
            << res.body.substr(0, 4000);
    }
    // All at once, each beside its field, what was typed kept.
    const auto res = book(s.slug, bookingForm(s.cut, "2026-12-19", "10:00", "", "a <b> c") +
                                      "&note=" + formEncode(std::string(501, '&')));
    EXPECT_EQ(res.status, 400);
    for (const std::string want :
         {"id=\"name-error\"", "id=\"phone-error\"", "id=\"note-error\"", "value=\"a &lt;b&gt; c\"",
          "value=\"10:00\" required checked>"}) {
        EXPECT_NE(res.body.find(want), std::string::npos) << want;
    }
    EXPECT_EQ(bookingsOf(s), 0);
    EXPECT_EQ(count("SELECT count(*) FROM customers"), customers);
    EXPECT_EQ(count("SELECT count(*) FROM online_bookings WHERE client_id = " + n(s.owner.client)),
              0);
    EXPECT_EQ(book("no-such-page", bookingForm(s.cut, "2026-12-19", "10:00")).status, 404);
}

// A form whose hidden field is filled is answered as if booked, and stores
// nothing.
TEST_F(BookingRefusalsTest, TheRobotsFieldDropsTheBookingSilently) {
    const Shop s = shop();
    const auto res = book(s.slug, bookingForm(s.cut, "2026-12-19", "10:00") + "x.example");
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("<title>Booking received</title>"), std::string::npos);
    EXPECT_EQ(tokenOf(res.body), "");
    EXPECT_EQ(bookingsOf(s), 0);
    EXPECT_EQ(timesOf(s.slug, s.cut, "2026-12-19").front(), "09:00");
}

// Ten bookings an address, then 429 with Retry-After; refusals spend none
// of the budget, and another address still books.
TEST_F(BookingRefusalsTest, AnAddressBooksTenTimes) {
    const Shop s = shop();
    const std::string address = freshAddress();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", "12:00"), address).status, 400);
    }
    const std::vector<std::string> times = timesOf(s.slug, s.cut, "2026-12-19");
    ASSERT_GE(times.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", times[i]), address).status, 200);
    }
    const auto refused = book(s.slug, bookingForm(s.cut, "2026-12-19", times[10]), address);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("Retry-After"), "360");
    EXPECT_EQ(refused.body, "Too many bookings from this address: try again later\n");
    EXPECT_EQ(bookingsOf(s), 10);
    EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", times[10])).status, 200);
}

// 200 online bookings waiting for the owner from today on stop the next;
// once confirmed, or when they lie in the past, they count no more.
TEST_F(BookingRefusalsTest, ABusinessHoldsTwoHundredPending) {
    const Shop s = shop();
    const auto ana = addCustomer(s.owner.client, "Ana", "");
    const std::string client = n(s.owner.client);
    sql_->exec(
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200) "
        "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, "
        "created_at) SELECT " +
        client + ", " + n(ana) + ", " + n(s.cut) + ", '2027-01-05', '10:00', 'pending', 1 FROM k");
    sql_->exec(
        "INSERT INTO online_bookings (schedule_id, client_id, token, note, created_at, "
        "cancelled_at) SELECT schedule_id, client_id, 'pending-' || schedule_id, '', 1, 0 "
        "FROM scheduling WHERE client_id = " +
        client);
    auto res = book(s.slug, bookingForm(s.cut, "2026-12-19", "10:00"));
    EXPECT_EQ(res.status, 429);
    EXPECT_EQ(res.header("Retry-After"), "3600");
    EXPECT_NE(res.body.find("This business has too many bookings waiting for confirmation"),
              std::string::npos);
    EXPECT_EQ(bookingsOf(s), 200);

    sql_->exec(
        "UPDATE scheduling SET status = 'confirmed' WHERE schedule_id IN (SELECT "
        "schedule_id FROM scheduling WHERE client_id = " +
        client + " ORDER BY schedule_id LIMIT 1)");
    EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", "10:00")).status, 200);
    EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", "10:30")).status, 429);
    sql_->exec("UPDATE scheduling SET plan_date = '2026-12-17' WHERE client_id = " + client +
               " AND plan_date = '2027-01-05'");
    EXPECT_EQ(book(s.slug, bookingForm(s.cut, "2026-12-19", "10:30")).status, 200);
}

// 64 customers send the same free time at once: the check and the insert
// are one unit, so one gets the booking and every other hears that the time
// was just taken, with the day's fresh times.
TEST_F(BookingRefusalsTest, SixtyFourAtOnceGiveOneBooking) {
    const Shop s = shop();
    constexpr int kCustomers = 64;
    std::latch ready(kCustomers);
    std::vector<HttpResponse> answers(kCustomers);
    std::vector<std::string> addresses;
    for (int i = 0; i < kCustomers; ++i) addresses.push_back(freshAddress());
    std::vector<std::thread> customers;
    for (int i = 0; i < kCustomers; ++i) {
        customers.emplace_back([&, i] {
            const std::string form =
                bookingForm(s.cut, "2026-12-19", "10:00", "Cliente " + std::to_string(i),
                            "11 9" + std::to_string(10000000 + i));
            ready.arrive_and_wait();
            answers[static_cast<std::size_t>(i)] =
                book(s.slug, form, addresses[static_cast<std::size_t>(i)]);
        });
    }
    for (std::thread& t : customers) t.join();

    int booked = 0, taken = 0;
    for (const HttpResponse& res : answers) {
        if (res.status == 200) {
            ++booked;
            continue;
        }
        EXPECT_EQ(res.status, 409) << res.body.substr(0, 500);
        if (res.status != 409) continue;
        ++taken;
        EXPECT_NE(res.body.find("That time was just taken. Choose another one:"),
                  std::string::npos);
        const auto fresh = offered(res.body);
        EXPECT_EQ(std::find(fresh.begin(), fresh.end(), "10:00"), fresh.end());
        EXPECT_NE(std::find(fresh.begin(), fresh.end(), "10:30"), fresh.end());
    }
    EXPECT_EQ(booked, 1);
    EXPECT_EQ(taken, kCustomers - 1);
    EXPECT_EQ(count("SELECT count(*) FROM scheduling WHERE client_id = " + n(s.owner.client) +
                    " AND plan_date = '2026-12-19' AND time = '10:00'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM online_bookings WHERE client_id = " + n(s.owner.client)),
              1);
}

}  // namespace
}  // namespace crm::testing
