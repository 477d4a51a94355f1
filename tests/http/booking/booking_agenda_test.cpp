// What the owner sees of online bookings, against the server binary: the
// agenda's mark and count of new ones, the dashboard's Agenda link, the
// request log's mask of private links, and what deleting a business takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/booking/booking_fixture.hpp"
#include "tests/support/process_state.hpp"

namespace crm::testing {
namespace {

class BookingAgendaTest : public BookingTest {
protected:
    std::string agendaOf(const Account& a) {
        const auto res = get(port_, "/agenda?from=2026-12-19&days=1", a.session);
        EXPECT_EQ(res.status, 200) << res.body;
        return res.body;
    }
    std::string dashboardOf(const Account& a) {
        const auto res = get(port_, "/", a.session);
        EXPECT_EQ(res.status, 200) << res.body;
        return res.body;
    }
    static std::string itemOf(const std::string& page, std::int64_t id) {
        const auto at = page.find("<li class=\"appt\" id=\"appt-" + n(id) + "\"");
        if (at == std::string::npos) return "";
        return page.substr(at, page.find("</li>", at) + 5 - at);
    }
    std::int64_t scheduleOf(const std::string& token) {
        return count("SELECT schedule_id FROM online_bookings WHERE token = '" + token + "'");
    }
};

TEST_F(BookingAgendaTest, TheOwnerSeesNewBookingsAndTheirStatus) {
    const auto me = owner("pt-BR");
    const auto cut = addService(me.client, "Corte", "30", 20);
    const std::string slug = freshSlug("agenda");
    openPage(me, me.client, slug, {{"bookable_" + n(cut), "1"}, {"minutes_" + n(cut), "30"}});
    const std::string plain = dashboardOf(me);
    EXPECT_NE(plain.find("<a href=\"/agenda\">Agenda</a> | <a href=\"/reports\">"),
              std::string::npos);
    const auto typed =
        addAppointment(me.client, addCustomer(me.client, "Zé", ""), cut, "2026-12-19", "15:00");

    const std::string first = tokenOf(book(slug, bookingForm(cut, "2026-12-19", "10:00")).body);
    const std::string second =
        tokenOf(book(slug, bookingForm(cut, "2026-12-19", "11:00", "Bia", "21 5555-0000")).body);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    std::string dashboard = dashboardOf(me);
    EXPECT_NE(dashboard.find("<a href=\"/agenda\">Agenda <span class=\"new-bookings\">(2 new)"
                             "</span></a> | <a href=\"/reports\">"),
              std::string::npos);
    // Apart from the link, the dashboard is as it always is.
    const std::string link = "Agenda <span class=\"new-bookings\">(2 new)</span>";
    EXPECT_EQ(dashboard.replace(dashboard.find(link), link.size(), "Agenda"), plain);

    std::string page = agendaOf(me);
    EXPECT_NE(page.find("<p class=\"notice\" id=\"new-bookings\" hx-post=\"/agenda/seen?up_to=" +
                        n(scheduleOf(second)) +
                        "\" hx-trigger=\"load\" hx-swap=\"none\">2 novos agendamentos online "
                        "desde a última vez que você abriu a agenda.</p>"),
              std::string::npos);
    const std::string item = itemOf(page, scheduleOf(first));
    EXPECT_NE(item.find("<strong class=\"customer\">Ana</strong>"), std::string::npos) << item;
    EXPECT_NE(item.find("data-status=\"pending\""), std::string::npos);
    EXPECT_NE(item.find("<span class=\"online\">Agendado online</span>"), std::string::npos);
    EXPECT_EQ(itemOf(page, typed).find("class=\"online\""), std::string::npos);

    // Once the page has told the server what it showed, nothing is new.
    EXPECT_EQ(post(port_, "/agenda/seen?up_to=" + n(scheduleOf(first)), "", me.session).status,
              204);
    EXPECT_NE(agendaOf(me).find(">1 novo agendamento online desde"), std::string::npos);
    EXPECT_EQ(post(port_, "/agenda/seen", "up_to=" + n(scheduleOf(second)), me.session).status,
              204);
    EXPECT_EQ(agendaOf(me).find("id=\"new-bookings\""), std::string::npos);
    EXPECT_EQ(dashboardOf(me), plain);
    EXPECT_EQ(post(port_, "/agenda/seen", "up_to=1", "").status, 302);

    // The owner confirms with the agenda's button; the customer cancels
    // the other from the private link.
    EXPECT_EQ(
        post(port_, "/agenda/" + n(scheduleOf(first)) + "/status", "status=confirmed", me.session)
            .status,
        200);
    EXPECT_NE(get(port_, "/book/manage/" + first).body.find("Status: confirmed"),
              std::string::npos);
    EXPECT_EQ(post(port_, "/book/manage/" + second + "/cancel", "").status, 200);
    page = agendaOf(me);
    EXPECT_NE(itemOf(page, scheduleOf(second)).find("data-status=\"cancelled\""),
              std::string::npos);
    EXPECT_NE(itemOf(page, scheduleOf(first)).find("data-status=\"confirmed\""), std::string::npos);
}

TEST_F(BookingAgendaTest, TheRequestLogMasksPrivateLinks) {
    const auto me = owner();
    const auto cut = addService(me.client, "Corte", "30", 20);
    const std::string slug = freshSlug("log");
    openPage(me, me.client, slug, {{"bookable_" + n(cut), "1"}, {"minutes_" + n(cut), "30"}});
    const std::string token = tokenOf(book(slug, bookingForm(cut, "2026-12-19", "16:00")).body);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(get(port_, "/book/manage/" + token + "?seen=" + slug).status, 200);
    EXPECT_EQ(get(port_, "/book/manage/" + token + ".ics").status, 200);
    const auto line = server_->waitForLine([&](const std::string& l) {
        return l.find("/book/manage/********?seen=" + slug) != std::string::npos;
    });
    EXPECT_FALSE(line.empty());
    EXPECT_FALSE(server_
                     ->waitForLine([&](const std::string& l) {
                         return l.find("/book/manage/********.ics") != std::string::npos;
                     })
                     .empty());
    EXPECT_EQ(server_->stdoutText().find(token), std::string::npos);
    EXPECT_EQ(server_->stderrText().find(token), std::string::npos);
}

TEST_F(BookingAgendaTest, DeletingTheBusinessTakesItsPageAndLinks) {
    const auto me = owner();
    const auto second = addClient(me, "Spa");
    const auto cut = addService(second, "Massagem", "60", 90);
    const std::string slug = freshSlug("spa");
    openPage(me, second, slug, {{"bookable_" + n(cut), "1"}, {"minutes_" + n(cut), "60"}});
    const std::string token = tokenOf(book(slug, bookingForm(cut, "2026-12-19", "09:00")).body);
    ASSERT_FALSE(token.empty());
    const auto res = send("DELETE", "/clients/" + n(second), me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(get(port_, "/book/" + slug).status, 404);
    EXPECT_EQ(get(port_, "/book/manage/" + token).status, 404);
    for (const char* table : {"booking_settings", "service_booking", "online_bookings"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(
            count(std::string("SELECT count(*) FROM ") + table + " WHERE client_id = " + n(second)),
            0);
    }
    // The address is free again.
    openPage(me, me.client, slug);
}

}  // namespace
}  // namespace crm::testing
