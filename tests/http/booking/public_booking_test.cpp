// A business's public booking page against the server binary: what it
// offers, the free times of a day, a booking from the form to the private
// link, its calendar event and its cancellation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/booking/booking_fixture.hpp"

namespace crm::testing {
namespace {

class PublicBookingTest : public BookingTest {
protected:
    struct Shop {
        Account owner;
        std::int64_t cut = 0;  // 60 minutes, 35.50
        std::string slug;
    };

    // A business whose page is open Monday to Saturday, with its bookable
    // "Corte" and `extra` settings.
    Shop shop(const std::vector<std::pair<std::string, std::string>>& extra = {},
              const std::string& language = "") {
        Shop s;
        s.owner = owner(language);
        s.cut = addService(s.owner.client, "Corte", "1h", 35.5);
        s.slug = freshSlug("shop");
        std::vector<std::pair<std::string, std::string>> fields{{"bookable_" + n(s.cut), "1"},
                                                                {"minutes_" + n(s.cut), "60"}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        openPage(s.owner, s.owner.client, s.slug, fields);
        return s;
    }
};

TEST_F(PublicBookingTest, PageShowsTheBookableServicesInThePagesLanguage) {
    const Shop s = shop({{"language", ""}}, "pt-BR");
    sql_->exec("UPDATE clients SET name = 'Salão <Bela> & Cia' WHERE client_id = " +
               n(s.owner.client));
    const auto hidden = addService(s.owner.client, "Escova", "30", 20);
    const auto unset = addService(s.owner.client, "Barba \"fina\"", "20 min", 1234.5);
    // Never chosen on the settings page: offered when its duration is a
    // length.
    addService(s.owner.client, "Manicure", "40 min", 25);
    addService(s.owner.client, "Consulta", "a combinar", 0);
    openPage(s.owner, s.owner.client, s.slug,
             {{"language", ""},
              {"bookable_" + n(s.cut), "1"},
              {"minutes_" + n(s.cut), "60"},
              {"minutes_" + n(hidden), "30"},
              {"bookable_" + n(unset), "1"},
              {"minutes_" + n(unset), "20"}});
    const auto res = get(port_, "/book/" + s.slug);
    ASSERT_EQ(res.status, 200) << res.body;
    const std::string& page = res.body;
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(page.find("<h1>Salão &lt;Bela&gt; &amp; Cia</h1>"), std::string::npos);
    EXPECT_NE(page.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(page.find("<legend>Escolha um serviço</legend>"), std::string::npos);
    EXPECT_NE(page.find("value=\"" + n(s.cut) +
                        "\" required><span class=\"what\">Corte<br>"
                        "<span class=\"muted\">60 min</span></span><span class=\"price\">"
                        "R$ 35,50</span>"),
              std::string::npos);
    EXPECT_NE(page.find("Barba &#34;fina&#34;<br><span class=\"muted\">20 min</span></span>"
                        "<span class=\"price\">R$ 1.234,50</span>"),
              std::string::npos);
    EXPECT_EQ(page.find("Escova"), std::string::npos);
    EXPECT_NE(page.find("Manicure<br><span class=\"muted\">40 min</span>"), std::string::npos);
    EXPECT_EQ(page.find("Consulta"), std::string::npos);
    EXPECT_NE(page.find("min=\"2026-12-18\" max=\"2027-02-16\" value=\"2026-12-18\""),
              std::string::npos);
    EXPECT_NE(page.find("hx-get=\"/book/" + s.slug + "/times\""), std::string::npos);
    EXPECT_EQ(page.find("/auth/"), std::string::npos);  // no way into the owner's pages

    for (const std::string& target :
         {std::string("/book/no-such-page"), std::string("/book/AB"), std::string("/book/a%2Fb"),
          "/book/" + std::string(41, 'a'), std::string("/book/manage")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(port_, target).status, 404);
    }
    openPage(s.owner, s.owner.client, s.slug, {{"enabled", ""}});
    EXPECT_EQ(get(port_, "/book/" + s.slug).status, 404);
    EXPECT_EQ(get(port_, "/book/" + s.slug + "/times?service=1&date=2026-12-18").status, 404);
}

// Friday 18 December 2026, 00:30 in Sao Paulo: the 60-minute service fits
// from 09:00 to 11:00 and 13:00 to 17:00, less what the day already holds.
TEST_F(PublicBookingTest, FreeTimesLeaveOutTheDaysAppointments) {
    const Shop s = shop({{"closed", "2026-12-24"}});
    const auto ana = addCustomer(s.owner.client, "Ana", "");
    const auto quick = addService(s.owner.client, "Quick", "15 min", 10);
    const auto talk = addService(s.owner.client, "Conversa", "a combinar", 0);
    addAppointment(s.owner.client, ana, s.cut, "2026-12-18", "10:00");
    addAppointment(s.owner.client, ana, quick, "2026-12-18", "15:00", "confirmed");
    addAppointment(s.owner.client, ana, s.cut, "2026-12-18", "14:00", "cancelled");
    addAppointment(s.owner.client, ana, s.cut, "2026-12-18", "", "pending");
    addAppointment(s.owner.client, ana, s.cut, "2026-12-18", "16h", "pending");
    const auto other = owner();
    const auto theirs = addService(other.client, "X", "1h", 1);
    addAppointment(other.client, addCustomer(other.client, "Zé", ""), theirs, "2026-12-18",
                   "16:00");
    EXPECT_EQ(timesOf(s.slug, s.cut, "2026-12-18"),
              (std::vector<std::string>{"09:00", "11:00", "13:00", "13:30", "14:00", "15:30",
                                        "16:00", "16:30", "17:00"}));
    EXPECT_TRUE(timesOf(s.slug, s.cut, "2026-12-20").empty());  // Sunday
    EXPECT_TRUE(timesOf(s.slug, s.cut, "2026-12-24").empty());  // closed
    EXPECT_EQ(timesOf(s.slug, s.cut, "2026-12-19").size(), 14u);

    auto res = get(port_, "/book/" + s.slug + "/times?service=" + n(s.cut) + "&date=2026-12-20");
    EXPECT_NE(res.body.find("<h2>Free times on Sunday, 20 December 2026</h2>"), std::string::npos);
    EXPECT_NE(res.body.find("No free times on this day: try another."), std::string::npos);
    res = get(port_, "/book/" + s.slug + "/times?service=" + n(s.cut));
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("Choose a service and a day to see the free times."),
              std::string::npos);

    // The picker sent without htmx shows the times in the page.
    res = get(port_, "/book/" + s.slug + "?service=" + n(s.cut) + "&date=2026-12-18");
    EXPECT_EQ(offered(res.body).size(), 9u);
    EXPECT_NE(res.body.find("value=\"" + n(s.cut) + "\" required checked>"), std::string::npos);

    struct Case {
        std::string query;
        std::string body;
    };
    const std::string days = "Choose a day from 2026-12-18 to 2027-02-16\n";
    const Case cases[] = {
        {"service=abc&date=2026-12-18", "Choose one of the services of this page\n"},
        {"service=" + n(talk) + "&date=2026-12-18", "Choose one of the services of this page\n"},
        {"service=99999999&date=2026-12-18", "Choose one of the services of this page\n"},
        {"service=" + n(theirs) + "&date=2026-12-18", "Choose one of the services of this page\n"},
        {"service=" + n(s.cut) + "&date=2026-12-17", days},
        {"service=" + n(s.cut) + "&date=2027-02-17", days},
        {"service=" + n(s.cut) + "&date=2026-02-30", days},
        {"service=" + n(s.cut) + "&date=18%2F12%2F2026", days},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        res = get(port_, "/book/" + s.slug + "/times?" + c.query);
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.body, c.body);
    }
}

TEST_F(PublicBookingTest, BookingFromTheFormToThePrivateLink) {
    const Shop s = shop({{"buffer_minutes", "30"}, {"cancel_hours", "6"}});
    sql_->exec("UPDATE clients SET phone = '(11) 3333-4444' WHERE client_id = " +
               n(s.owner.client));
    const auto known = addCustomer(s.owner.client, "Ana Souza", "+55 11 98765-4321");
    const std::int64_t customersBefore =
        count("SELECT count(*) FROM customers WHERE client_id = " + n(s.owner.client));

    auto res = book(s.slug, bookingForm(s.cut, "2026-12-18", "10:00", "Ana", "(11) 98765-4321") +
                                "&note=" + formEncode("Primeira vez <3"));
    ASSERT_EQ(res.status, 200) << res.body;
    const std::string token = tokenOf(res.body);
    ASSERT_EQ(token.size(), 32u) << res.body;
    EXPECT_NE(res.body.find("<title>Booking received</title>"), std::string::npos);
    EXPECT_NE(res.body.find("Owner will confirm your booking."), std::string::npos);
    EXPECT_NE(res.body.find("<strong>Corte on Friday, 18 December 2026 at 10:00</strong>"),
              std::string::npos);
    EXPECT_NE(res.body.find("href=\"/book/manage/" + token + ".ics\""), std::string::npos);
    EXPECT_NE(res.body.find("href=\"https://wa.me/551133334444?text="), std::string::npos);
    EXPECT_NE(res.body.find(">http://127.0.0.1:" + std::to_string(port_) + "/book/manage/" + token +
                            "</a>"),
              std::string::npos);

    // The customer is found by the phone's digits; the appointment waits
    // for the owner; the link keeps the note.
    const std::string stored = sql_->text(
        "SELECT s.customer_id || '|' || s.service_id || '|' || s.plan_date || '|' || s.time || "
        "'|' || s.status || '|' || ob.note FROM online_bookings ob JOIN scheduling s ON "
        "s.schedule_id = ob.schedule_id WHERE ob.token = '" +
        token + "'");
    EXPECT_EQ(stored, n(known) + "|" + n(s.cut) + "|2026-12-18|10:00|pending|Primeira vez <3");
    EXPECT_EQ(count("SELECT count(*) FROM customers WHERE client_id = " + n(s.owner.client)),
              customersBefore);
    // The time is gone, with the hour before it (which would end in it)
    // and the buffer after it.
    EXPECT_EQ(timesOf(s.slug, s.cut, "2026-12-18"),
              (std::vector<std::string>{"13:00", "13:30", "14:00", "14:30", "15:00", "15:30",
                                        "16:00", "16:30", "17:00"}));

    // A new phone makes a new customer with the name typed.
    res = book(s.slug, bookingForm(s.cut, "2026-12-19", "09:00", "  Bia Ñ  ", "21 5555-0000"));
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_EQ(sql_->text("SELECT name || '|' || phone FROM customers WHERE client_id = " +
                         n(s.owner.client) + " ORDER BY customer_id DESC LIMIT 1"),
              "Bia Ñ|21 5555-0000");

    // The private link: the booking, its status, its cancel button.
    res = get(port_, "/book/manage/" + token);
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_NE(res.body.find("<p class=\"what\">Corte on Friday, 18 December 2026 at 10:00</p>"),
              std::string::npos);
    EXPECT_NE(res.body.find("Status: waiting for confirmation"), std::string::npos);
    EXPECT_NE(res.body.find("You can cancel up to 6 hours before the start."), std::string::npos);
    EXPECT_NE(res.body.find("action=\"/book/manage/" + token + "/cancel\""), std::string::npos);

    res = get(port_, "/book/manage/" + token + ".ics");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "text/calendar; charset=utf-8");
    for (const char* line :
         {"BEGIN:VCALENDAR\r\n", "DTSTART:20261218T130000Z\r\n", "DTEND:20261218T140000Z\r\n",
          "SUMMARY:Corte - Owner\r\n", "STATUS:TENTATIVE\r\n", "END:VCALENDAR\r\n"}) {
        EXPECT_NE(res.body.find(line), std::string::npos) << line;
    }

    for (const std::string& bad :
         {std::string(32, '-'), token.substr(1), token + "x", std::string(32, 'a'), token + "/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(get(port_, "/book/manage/" + bad).status, 404);
    }

    res = post(port_, "/book/manage/" + token + "/cancel", "");
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_NE(res.body.find("Your booking is cancelled."), std::string::npos);
    EXPECT_NE(res.body.find("Status: cancelled"), std::string::npos);
    EXPECT_EQ(res.body.find("/cancel\""), std::string::npos);
    EXPECT_EQ(sql_->text("SELECT s.status FROM scheduling s JOIN online_bookings ob ON "
                         "ob.schedule_id = s.schedule_id WHERE ob.token = '" +
                         token + "'"),
              "cancelled");
    EXPECT_EQ(timesOf(s.slug, s.cut, "2026-12-18").front(), "09:00");
    res = post(port_, "/book/manage/" + token + "/cancel", "");
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("This booking is already cancelled."), std::string::npos);
    EXPECT_EQ(post(port_, "/book/manage/" + std::string(32, 'b') + "/cancel", "").status, 404);
}

TEST_F(PublicBookingTest, ConfirmedAtOnceWhenTheOwnerSaysSo) {
    const Shop s = shop({{"auto_confirm", "1"}});
    const auto res = book(s.slug, bookingForm(s.cut, "2026-12-19", "11:00"));
    ASSERT_EQ(res.status, 200) << res.body;
    EXPECT_NE(res.body.find("Your booking is confirmed."), std::string::npos);
    EXPECT_EQ(sql_->text("SELECT s.status FROM scheduling s JOIN online_bookings ob ON "
                         "ob.schedule_id = s.schedule_id WHERE ob.token = '" +
                         tokenOf(res.body) + "'"),
              "confirmed");
}

// Twelve hours before its start the private link no longer cancels: it says
// so and offers the business's WhatsApp.
TEST_F(PublicBookingTest, TheCancelWindowCloses) {
    const Shop s = shop();
    sql_->exec("UPDATE clients SET phone = '11 3333-4444' WHERE client_id = " + n(s.owner.client));
    const std::string soon = tokenOf(book(s.slug, bookingForm(s.cut, "2026-12-18", "09:00")).body);
    const std::string later = tokenOf(book(s.slug, bookingForm(s.cut, "2026-12-18", "13:00")).body);
    ASSERT_FALSE(soon.empty());
    ASSERT_FALSE(later.empty());

    auto res = get(port_, "/book/manage/" + soon);
    EXPECT_NE(res.body.find("It is too late to cancel here: talk to Owner."), std::string::npos);
    EXPECT_NE(res.body.find("href=\"https://wa.me/551133334444?text="), std::string::npos);
    EXPECT_EQ(res.body.find("/cancel\""), std::string::npos);
    res = post(port_, "/book/manage/" + soon + "/cancel", "");
    EXPECT_EQ(res.status, 409);
    EXPECT_NE(res.body.find("It is too late to cancel here: talk to Owner."), std::string::npos);
    EXPECT_EQ(sql_->text("SELECT s.status FROM scheduling s JOIN online_bookings ob ON "
                         "ob.schedule_id = s.schedule_id WHERE ob.token = '" +
                         soon + "'"),
              "pending");
    // 13:00 is 12.5 hours away.
    EXPECT_EQ(post(port_, "/book/manage/" + later + "/cancel", "").status, 200);
}

}  // namespace
}  // namespace crm::testing
