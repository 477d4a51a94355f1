#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/people/people_fixture.hpp"

namespace crm::testing {
namespace {

class NewAppointmentTest : public PeopleTest {
protected:
    std::string booking(std::int64_t client, std::int64_t customer, std::int64_t service,
                        const std::string& date, const std::string& time) {
        return "client_id=" + n(client) + "&customer_id=" + n(customer) +
               "&service_id=" + n(service) + "&plan_date=" + date + "&time=" + formEncode(time) +
               "&status=pending";
    }
    std::int64_t appointments(std::int64_t client) {
        return sql_->number("SELECT count(*) FROM scheduling WHERE client_id = " + n(client));
    }
};

TEST_F(NewAppointmentTest, TheFormNamesItsFieldsAsTheSchedulingPage) {
    const Account me = signUpSpeaking("pt-BR");
    const auto ana = addCustomer(me.client, "Ana <Souza>", "11 98765-4321");
    addService(me.client, "Corte & Escova", "45 min", 80);
    const auto res = get(port_, "/agenda/new?customer_id=" + n(ana), me.session);
    ASSERT_EQ(res.status, 200);
    for (const std::string& want : std::vector<std::string>{
             "<title>Novo horário - CRM</title>", "name=\"client_id\"",
             "<option value=\"" + n(me.client) + "\" selected>Owner</option>",
             "name=\"customer_id\" value=\"" + n(ana) + "\" checked> <strong>Ana &lt;Souza&gt;",
             "hx-get=\"/people?pick=1\"", "name=\"new_customer_name\"",
             "name=\"new_customer_phone\"", "name=\"service_id\"",
             ">Corte &amp; Escova · 45 min · R$ 80,00</option>",
             "name=\"plan_date\" required value=\"2026-12-18\"", "name=\"time\"", "name=\"status\"",
             "<option value=\"pending\" selected>pendente</option>"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(res.body.find(want), std::string::npos);
    }
    // Another account's customer is never proposed.
    const Account them = signUp();
    const auto page = get(port_, "/agenda/new?customer_id=" + n(ana), them.session);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("Souza"), std::string::npos);
}

TEST_F(NewAppointmentTest, BooksAnExistingOrANewCustomer) {
    const Account me = signUpSpeaking("en");
    const auto ana = addCustomer(me.client, "Ana", "");
    const auto corte = addService(me.client, "Corte", "45 min", 80);
    auto res = postAs(me, "/agenda/new", booking(me.client, ana, corte, "2026-12-21", "09:30"));
    EXPECT_EQ(res.status, 302);
    const auto id =
        sql_->number("SELECT max(schedule_id) FROM scheduling WHERE client_id = " + n(me.client));
    EXPECT_EQ(res.header("Location"), "/agenda?from=2026-12-21#appt-" + n(id));
    EXPECT_EQ(sql_->text("SELECT customer_id || '|' || service_id || '|' || plan_date || '|' || "
                         "time || '|' || status FROM scheduling WHERE schedule_id = " +
                         n(id)),
              n(ana) + "|" + n(corte) + "|2026-12-21|09:30|pending");

    res = postAs(me, "/agenda/new",
                 "client_id=" + n(me.client) + "&new_customer_name=Zo%C3%AB+%3Cb%3E" +
                     "&new_customer_phone=11+91234-5678&service_id=" + n(corte) +
                     "&plan_date=2026-12-22&time=&status=confirmed");
    EXPECT_EQ(res.status, 302);
    const auto zoe =
        sql_->number("SELECT max(customer_id) FROM customers WHERE client_id = " + n(me.client));
    EXPECT_EQ(
        sql_->text("SELECT name || '|' || phone FROM customers WHERE customer_id = " + n(zoe)),
        "Zoë <b>|11 91234-5678");
    EXPECT_EQ(sql_->text("SELECT customer_id || '|' || COALESCE(time, '') || '|' || status FROM "
                         "scheduling WHERE plan_date = '2026-12-22' AND client_id = " +
                         n(me.client)),
              n(zoe) + "||confirmed");
    // She is found at once.
    EXPECT_EQ(found(me, "zoe"), std::vector<std::string>{n(zoe)});
}

// The same start, or a start inside another's length, stores nothing and
// names the appointment; "confirm=1" books anyway. Cancelled ones, other
// businesses' and all-day ones hold no time.
TEST_F(NewAppointmentTest, ATakenTimeIsNamedAndBookedOnlyWhenConfirmed) {
    const Account me = signUpSpeaking("en");
    const auto other = addClient(me, "Other");
    const auto ana = addCustomer(me.client, "Ana Held", "");
    const auto bia = addCustomer(me.client, "Bia", "");
    const auto corte = addService(me.client, "Corte", "1h", 80);
    const auto unha = addService(me.client, "Unha", "", 35);
    book(me.client, ana, corte, "2026-12-20", "16:30");
    book(me.client, ana, unha, "2026-12-20", "10:00", "cancelled");
    book(me.client, ana, unha, "2026-12-20", "");
    book(other, addCustomer(other, "Elsewhere", ""), addService(other, "X", "2h", 1), "2026-12-20",
         "12:00");

    struct Case {
        const char* name;
        std::int64_t service;
        std::string time;
        bool clash;
    };
    const Case cases[] = {
        {"same start", unha, "16:30", true},
        {"inside its hour", unha, "17:00", true},
        {"ours covers its start", corte, "16:00", true},
        {"right after", unha, "17:30", false},
        {"unknown length ends at its start", unha, "16:00", false},
        {"over a cancelled one", unha, "10:00", false},
        {"other business's time", unha, "12:30", false},
        {"all day", unha, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = appointments(me.client);
        const std::string form = booking(me.client, bia, c.service, "2026-12-20", c.time);
        const auto res = postAs(me, "/agenda/new", form);
        if (!c.clash) {
            EXPECT_EQ(res.status, 302);
            EXPECT_EQ(appointments(me.client), before + 1);
            sql_->exec(
                "DELETE FROM scheduling WHERE schedule_id = (SELECT max(schedule_id) FROM "
                "scheduling WHERE client_id = " +
                n(me.client) + ")");
            continue;
        }
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(appointments(me.client), before);
        EXPECT_NE(res.body.find("is already taken by another appointment of this business:"),
                  std::string::npos);
        EXPECT_NE(res.body.find("<li>16:30 Ana Held (Corte)</li>"), std::string::npos);
        EXPECT_NE(res.body.find("<button type=\"submit\" name=\"confirm\" value=\"1\">Book "
                                "anyway</button>"),
                  std::string::npos);
        // The form comes back as it was sent.
        EXPECT_NE(res.body.find("name=\"customer_id\" value=\"" + n(bia) + "\" checked>"),
                  std::string::npos);
        EXPECT_NE(res.body.find("name=\"time\" value=\"" + c.time + "\""), std::string::npos);
        EXPECT_EQ(postAs(me, "/agenda/new", form + "&confirm=1").status, 302);
        EXPECT_EQ(appointments(me.client), before + 1);
        sql_->exec(
            "DELETE FROM scheduling WHERE schedule_id = (SELECT max(schedule_id) FROM "
            "scheduling WHERE client_id = " +
            n(me.client) + ")");
    }
}

TEST_F(NewAppointmentTest, RefusedFieldsComeBackBesideTheirMessages) {
    const Account me = signUpSpeaking("en");
    const Account them = signUp();
    const auto other = addClient(me, "Other");
    const auto ana = addCustomer(me.client, "Ana", "");
    const auto elsewhere = addCustomer(other, "Elsewhere", "");
    const auto theirs = addCustomer(them.client, "Theirs", "");
    const auto corte = addService(me.client, "Corte", "45 min", 80);
    const auto otherService = addService(other, "Other service", "", 1);
    const auto theirService = addService(them.client, "Their service", "", 1);

    struct Case {
        const char* name;
        std::string form;
        std::string field;
        std::string message;
    };
    const Case cases[] = {
        {"another account's business", booking(them.client, ana, corte, "2026-12-20", "10:00"),
         "client_id", "Choose a business"},
        {"no customer",
         "client_id=" + n(me.client) + "&service_id=" + n(corte) +
             "&plan_date=2026-12-20&time=10:00&status=pending",
         "customer_id", "Choose a customer, or type a new customer&#39;s name"},
        {"another account's customer", booking(me.client, theirs, corte, "2026-12-20", "10:00"),
         "customer_id", "Choose a customer, or type a new customer&#39;s name"},
        {"another business's customer", booking(me.client, elsewhere, corte, "2026-12-20", "10:00"),
         "customer_id", "This customer belongs to another business"},
        {"another business's service", booking(me.client, ana, otherService, "2026-12-20", "10:00"),
         "service_id", "Choose a service of this business"},
        {"another account's service", booking(me.client, ana, theirService, "2026-12-20", "10:00"),
         "service_id", "Choose a service of this business"},
        {"no such day", booking(me.client, ana, corte, "2026-02-30", "10:00"), "plan_date",
         "Choose a real day"},
        {"no such time", booking(me.client, ana, corte, "2026-12-20", "25:00"), "time",
         "Type the time as 16:30, or leave it empty"},
        {"no such status",
         "client_id=" + n(me.client) + "&customer_id=" + n(ana) + "&service_id=" + n(corte) +
             "&plan_date=2026-12-20&time=&status=maybe",
         "status", "Choose a status"},
        {"long new name",
         "client_id=" + n(me.client) + "&new_customer_name=" + std::string(201, 'x') +
             "&service_id=" + n(corte) + "&plan_date=2026-12-20&time=&status=pending",
         "new_customer_name", "Too long: 200 bytes at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t before = appointments(me.client) + appointments(them.client);
        const auto res = postAs(me, "/agenda/new", c.form);
        EXPECT_EQ(res.status, 400);
        EXPECT_NE(
            res.body.find("<p class=\"error\" id=\"" + c.field + "-error\">" + c.message + "</p>"),
            std::string::npos)
            << res.body.substr(0, 200);
        EXPECT_EQ(appointments(me.client) + appointments(them.client), before);
    }
}

}  // namespace
}  // namespace crm::testing
