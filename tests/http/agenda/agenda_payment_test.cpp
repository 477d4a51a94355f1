#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/people/people_fixture.hpp"

namespace crm::testing {
namespace {

class AgendaPaymentTest : public PeopleTest {
protected:
    std::string payment(std::int64_t id) {
        return sql_->text(
            "SELECT client_id || '|' || customer_id || '|' || has_paid || '|' || amount || '|' || "
            "payment_date || '|' || payment_method FROM payments WHERE schedule_id = " +
            n(id));
    }
};

// "Received" from a row: the payment is tied to the appointment, the row
// shows it (with its undo on the day it was recorded), the report's "by
// service" counts it.
TEST_F(AgendaPaymentTest, ReceivedFromTheRowIsTiedToTheAppointment) {
    const Account me = signUpSpeaking("pt-BR");
    const auto ana = addCustomer(me.client, "Ana", "");
    const auto corte = addService(me.client, "Corte & Escova", "45 min", 35.5);
    const auto id = book(me.client, ana, corte, "2026-12-18", "16:30", "done");

    const std::string row = appointmentMarkup(agenda(me), id);
    for (const std::string& want : std::vector<std::string>{
             "<form class=\"pay-form\" method=\"post\" action=\"/agenda/" + n(id) +
                 "/payment\" hx-post=\"/agenda/" + n(id) + "/payment\" hx-target=\"#appt-" + n(id) +
                 "\" hx-swap=\"outerHTML\">",
             "name=\"amount\" inputmode=\"decimal\" autocomplete=\"off\" required maxlength=\"20\" "
             "value=\"35,50\"",
             "<option value=\"PIX\" selected>PIX</option>",
             "name=\"payment_date\" required "
             "value=\"2026-12-18\""}) {
        SCOPED_TRACE(want);
        EXPECT_NE(row.find(want), std::string::npos);
    }

    const auto res = postAs(me, "/agenda/" + n(id) + "/payment",
                            "amount=35%2C50&payment_method=PIX&payment_date=2026-12-18", true);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(payment(id), n(me.client) + "|" + n(ana) + "|1|35.5|2026-12-18|PIX");
    EXPECT_TRUE(res.body.starts_with("<li class=\"appt\" id=\"appt-" + n(id) + "\""));
    EXPECT_NE(res.body.find("<span class=\"paid\">Pago</span>"), std::string::npos);
    EXPECT_NE(res.body.find("<span class=\"received\">Recebido R$ 35,50 · PIX</span>"),
              std::string::npos);
    EXPECT_NE(res.body.find("action=\"/agenda/" + n(id) + "/payment/undo\""), std::string::npos);
    EXPECT_EQ(res.body.find("pay-form"), std::string::npos);

    const auto report = get(port_, "/reports", me.session).body;
    const auto byService = report.find("<table id=\"table-by-service\">");
    ASSERT_NE(byService, std::string::npos);
    EXPECT_NE(report.find("<tr><td>Corte &amp; Escova</td><td class=\"num\">1</td><td "
                          "class=\"num\">R$ 35,50</td></tr>",
                          byService),
              std::string::npos);

    // Undone the same day: the row offers the form again.
    const auto undone = postAs(me, "/agenda/" + n(id) + "/payment/undo", "", true);
    EXPECT_EQ(undone.status, 200);
    EXPECT_EQ(payment(id), "");
    EXPECT_NE(undone.body.find("pay-form"), std::string::npos);
    EXPECT_EQ(postAs(me, "/agenda/" + n(id) + "/payment/undo", "", true).status, 409);
}

TEST_F(AgendaPaymentTest, OnlyTodaysPaymentIsUndone) {
    const Account me = signUpSpeaking("en");
    const auto ana = addCustomer(me.client, "Ana", "");
    const auto id = book(me.client, ana, addService(me.client, "Corte"), "2026-12-17", "10:00");
    // Recorded yesterday in São Paulo (the server's clock stands at 00:30
    // of the 18th there).
    insert("payments",
           "client_id, customer_id, schedule_id, has_paid, amount, payment_date, payment_method",
           n(me.client) + ", " + n(ana) + ", " + n(id) + ", 1, 50, '2026-12-17', 'cash'");
    sql_->exec("UPDATE payments SET created_at = 1797564600 - 3600 WHERE schedule_id = " + n(id));
    const std::string row = appointmentMarkup(agenda(me, "?from=2026-12-17"), id);
    EXPECT_NE(row.find("<span class=\"received\">Received 50.00 · Cash</span>"), std::string::npos);
    EXPECT_EQ(row.find("/payment/undo"), std::string::npos);
    EXPECT_EQ(postAs(me, "/agenda/" + n(id) + "/payment/undo", "", true).status, 409);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM payments WHERE schedule_id = " + n(id)), 1);
}

TEST_F(AgendaPaymentTest, ARefusedPaymentKeepsWhatWasTyped) {
    const Account me = signUpSpeaking("en");
    const auto id = book(me.client, addCustomer(me.client, "Ana", ""),
                         addService(me.client, "Corte"), "2026-12-18", "10:00");
    struct Case {
        const char* name;
        std::string form;
        std::string field;
        std::string message;
    };
    const Case cases[] = {
        {"words", "amount=lots&payment_method=PIX&payment_date=2026-12-18", "amount",
         "Type the amount, such as 35.50"},
        {"nothing", "amount=0&payment_method=PIX&payment_date=2026-12-18", "amount",
         "Type the amount, such as 35.50"},
        {"three decimals", "amount=35.505&payment_method=PIX&payment_date=2026-12-18", "amount",
         "Type the amount, such as 35.50"},
        {"method", "amount=35.50&payment_method=gold&payment_date=2026-12-18", "payment_method",
         "Choose how it was paid"},
        {"day", "amount=35.50&payment_method=cash&payment_date=2026-13-01", "payment_date",
         "Choose the day it was paid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = postAs(me, "/agenda/" + n(id) + "/payment", c.form, true);
        EXPECT_EQ(res.status, 400);
        EXPECT_NE(res.body.find("<details class=\"pay\" open>"), std::string::npos);
        EXPECT_NE(res.body.find("<p class=\"error\" id=\"" + c.field + "-" + n(id) + "-error\">" +
                                c.message + "</p>"),
                  std::string::npos);
        EXPECT_EQ(sql_->number("SELECT count(*) FROM payments WHERE schedule_id = " + n(id)), 0);
    }
    // Without htmx the refusal is a page holding the row, and a saved
    // payment sends the owner back to the agenda of its day.
    auto res = postAs(me, "/agenda/" + n(id) + "/payment",
                      "amount=x&payment_method=PIX&payment_date=2026-12-18");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_NE(res.body.find("value=\"x\""), std::string::npos);
    res = postAs(me, "/agenda/" + n(id) + "/payment",
                 "amount=1%2C234.50&payment_method=card&payment_date=2026-12-18");
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), "/agenda?from=2026-12-18");
    EXPECT_EQ(sql_->text("SELECT amount FROM payments WHERE schedule_id = " + n(id)), "1234.5");
}

TEST_F(AgendaPaymentTest, AnotherAccountsAppointmentIsOutOfReach) {
    const Account me = signUpSpeaking("en");
    const Account them = signUp();
    const auto id = book(me.client, addCustomer(me.client, "Ana", ""),
                         addService(me.client, "Corte"), "2026-12-18", "10:00");
    EXPECT_EQ(postAs(them, "/agenda/" + n(id) + "/payment",
                     "amount=10&payment_method=PIX&payment_date=2026-12-18", true)
                  .status,
              404);
    EXPECT_EQ(postAs(them, "/agenda/" + n(id) + "/payment/undo", "", true).status, 404);
    EXPECT_EQ(postAs(me, "/agenda/999999/payment",
                     "amount=10&payment_method=PIX&payment_date=2026-12-18", true)
                  .status,
              404);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM payments WHERE schedule_id = " + n(id)), 0);
}

}  // namespace
}  // namespace crm::testing
