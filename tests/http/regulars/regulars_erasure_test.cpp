// What regular customers leave behind: nothing once their business is
// deleted or their account closed, and their packages and series through a
// customer's erasure, which keeps appointments and payments. And the
// agenda's owed row, which asks for the PIX with its code.
#include <gtest/gtest.h>

#include <string>

#include "tests/http/regulars/regulars_fixture.hpp"

namespace crm::testing {
namespace {

class RegularsErasureTest : public RegularsTest {
protected:
    // A business of `a` with a PIX key, a series and a package with a
    // session used; returns its customer.
    std::int64_t regulars(const Account& a, std::int64_t client) {
        EXPECT_EQ(form(a, "/settings/pix",
                       "client_id=" + n(client) +
                           "&pix_key=%2B5511987654321&merchant_name=Ana&merchant_city=Recife")
                      .status,
                  302);
        const auto ana = addCustomer(client, "Ana", "(11) 98765-4321");
        const auto pilates = addService(client, "Pilates", "50 min", 90);
        const auto first = book(client, ana, pilates, "2026-12-18", "09:00");
        EXPECT_EQ(form(a, "/agenda/series",
                       "schedule_id=" + n(first) + "&repeat=weekly&count=3&confirm=1")
                      .status,
                  302);
        EXPECT_EQ(form(a, "/people/" + n(ana) + "/packages",
                       "service_id=" + n(pilates) + "&sessions=4&price=300")
                      .status,
                  302);
        EXPECT_EQ(form(a, "/agenda/" + n(first) + "/status", "status=done").status, 200);
        return ana;
    }

    // The rows of each new table that hang on the clients `clients` picks.
    std::string left(const std::string& clients) {
        const std::string of = " WHERE client_id IN (" + clients + ")";
        return n(count("pix_settings", "client_id IN (" + clients + ")")) + " " +
               n(count("series", "client_id IN (" + clients + ")")) + " " +
               n(count("series_appointments",
                       "series_id IN (SELECT series_id FROM series" + of + ")")) +
               " " + n(count("packages", "client_id IN (" + clients + ")")) + " " +
               n(count("package_sessions",
                       "package_id IN (SELECT package_id FROM packages" + of + ")"));
    }
};

TEST_F(RegularsErasureTest, DeletingTheBusinessOrClosingTheAccountLeavesNothing) {
    const Account a = signUpIn("America/Sao_Paulo");
    const Account b = signUpIn("America/Sao_Paulo");
    const auto second = addClient(a, "Second");
    regulars(a, a.client);
    regulars(a, second);
    regulars(b, b.client);
    EXPECT_EQ(left(n(second)), "1 1 3 1 1");

    EXPECT_EQ(send("DELETE", "/clients/" + n(second), a.session).status, 200);
    EXPECT_EQ(left(n(second)), "0 0 0 0 0");
    EXPECT_EQ(left(n(a.client)), "1 1 3 1 1");
    // The series' links went with their series, not only with their rows.
    EXPECT_EQ(count("series_appointments", "series_id NOT IN (SELECT series_id FROM series)"), 0);

    EXPECT_EQ(send("POST", "/settings/close-account", a.session, "password=pw").status, 302);
    EXPECT_EQ(left(n(a.client)), "0 0 0 0 0");
    EXPECT_EQ(left(n(b.client)), "1 1 3 1 1");
}

TEST_F(RegularsErasureTest, ACustomersErasureKeepsHerPackagesAndSeries) {
    const Account a = signUpIn("America/Sao_Paulo");
    const auto ana = regulars(a, a.client);
    EXPECT_EQ(form(a, "/customers/" + n(ana) + "/erase", "confirm=erase").status, 302);
    EXPECT_EQ(sql_->text("SELECT name FROM customers WHERE customer_id = " + n(ana)),
              "Erased customer " + n(ana));
    EXPECT_EQ(left(n(a.client)), "1 1 3 1 1");
}

TEST_F(RegularsErasureTest, AnOwedRowInTheAgendaAsksForThePixWithItsCode) {
    const Account a = signUpIn("America/Sao_Paulo");
    ASSERT_EQ(form(a, "/settings/pix",
                   "client_id=" + n(a.client) +
                       "&pix_key=%2B5511987654321&merchant_name=Ana&merchant_city=Recife")
                  .status,
              302);
    const auto bia = addCustomer(a.client, "Bia", "(11) 91234-5678");
    const auto cut = addService(a.client, "Corte", "30", 50);
    const auto owing = book(a.client, bia, cut, "2026-12-18", "10:00");
    const auto paidUp = book(a.client, bia, cut, "2026-12-18", "11:00");
    const auto payment = owed(a.client, bia, "50", false, owing);
    owed(a.client, bia, "50", true, paidUp);
    const std::string page = agenda(a);
    std::string row = appointmentMarkup(page, owing);
    EXPECT_NE(row.find("<a class=\"pix-link\" href=\"/payments/" + n(payment) + "/pix\">"),
              std::string::npos)
        << row;
    const std::string link = unescape(inside(row, "<a class=\"wa wa-owed\" href=\"", "\""));
    EXPECT_EQ(link.rfind("https://wa.me/5511912345678?text=", 0), 0u) << link;
    EXPECT_NE(link.find("PIX%20copia%20e%20cola%3A%20000201"), std::string::npos) << link;
    row = appointmentMarkup(page, paidUp);
    EXPECT_EQ(row.find("pix-link"), std::string::npos);
}

}  // namespace
}  // namespace crm::testing
