// The report's part of regular customers: the "still owed" WhatsApp
// messages carry the PIX code where the business has a key, and the
// period's packages sold and sessions used.
#include <gtest/gtest.h>

#include <string>

#include "tests/http/regulars/regulars_fixture.hpp"

namespace crm::testing {
namespace {

class RegularsReportTest : public RegularsTest {
protected:
    // `text` with its %XX escapes decoded.
    static std::string decoded(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
};

TEST_F(RegularsReportTest, OwedMessagesCarryThePixCodeWhereThereIsAKey) {
    const Account a = signUpIn("America/Sao_Paulo");
    const auto keyless = addClient(a, "Barbearia");
    ASSERT_EQ(form(a, "/settings/pix",
                   "client_id=" + n(a.client) +
                       "&pix_key=%2B5511987654321&merchant_name=Sal%C3%A3o&merchant_city=Recife")
                  .status,
              302);
    const auto ana = addCustomer(a.client, "Ana", "(11) 98765-4321");
    const auto bia = addCustomer(keyless, "Bia", "(11) 91234-5678");
    const auto withKey = owed(a.client, ana, "35.5");
    owed(keyless, bia, "20");

    const std::string page = get(port_, "/reports", a.session).body;
    const std::string owedTable = inside(page, "<table id=\"table-owed\">", "</table>");
    const std::string anaLink =
        unescape(inside(owedTable, "<a href=\"https://wa.me/5511987654321?text=", "\""));
    EXPECT_NE(anaLink.find("%20PIX%20copia%20e%20cola%3A%20000201"), std::string::npos) << anaLink;
    // The code is the payment's own: its id is the reference.
    const auto pix = get(port_, "/payments/" + n(withKey) + "/pix", a.session).body;
    const std::string code = unescape(inside(pix, "readonly onfocus=\"this.select()\">", "<"));
    ASSERT_FALSE(code.empty());
    EXPECT_NE(decoded(anaLink).find("PIX copia e cola: " + code), std::string::npos)
        << decoded(anaLink);
    const std::string biaLink =
        unescape(inside(owedTable, "<a href=\"https://wa.me/5511912345678?text=", "\""));
    EXPECT_FALSE(biaLink.empty());
    EXPECT_EQ(biaLink.find("PIX"), std::string::npos) << biaLink;
    // The CSV file of the table stays as it was.
    const auto csv = get(port_, "/export/report-owed.csv", a.session);
    EXPECT_EQ(csv.status, 200);
    EXPECT_EQ(csv.body.find("000201"), std::string::npos);
}

TEST_F(RegularsReportTest, PackagesSoldAndSessionsUsedInThePeriod) {
    const Account a = signUpIn("America/Sao_Paulo");
    const auto ana = addCustomer(a.client, "Ana", "");
    const auto pilates = addService(a.client, "Pilates", "50 min", 90);
    for (const char* price : {"350", "120.50"}) {
        ASSERT_EQ(form(a, "/people/" + n(ana) + "/packages",
                       "service_id=" + n(pilates) + "&sessions=5&price=" + price)
                      .status,
                  302);
    }
    for (const char* day : {"2026-12-10", "2026-12-17"}) {
        const auto id = book(a.client, ana, pilates, day, "09:00");
        ASSERT_EQ(form(a, "/agenda/" + n(id) + "/status", "status=done").status, 200);
    }
    const auto january = book(a.client, ana, pilates, "2027-01-05", "09:00");
    ASSERT_EQ(form(a, "/agenda/" + n(january) + "/status", "status=done").status, 200);

    std::string section =
        inside(get(port_, "/reports", a.session).body, "<section id=\"packages\">", "</section>");
    EXPECT_NE(
        section.find("Packages sold in the period: <strong class=\"packages-sold\">2</strong>, "
                     "for <strong class=\"packages-amount\">470.50</strong>. Sessions used by "
                     "its appointments: <strong class=\"sessions-used\">2</strong>."),
        std::string::npos)
        << section;
    section = inside(get(port_, "/reports?from=2027-01-01&to=2027-01-31", a.session).body,
                     "<section id=\"packages\">", "</section>");
    EXPECT_NE(section.find("packages-sold\">0</strong>"), std::string::npos);
    EXPECT_NE(section.find("sessions-used\">1</strong>"), std::string::npos);
    // Another account's report counts none of them.
    const Account other = signUpIn("America/Sao_Paulo");
    section = inside(get(port_, "/reports", other.session).body, "<section id=\"packages\">",
                     "</section>");
    EXPECT_NE(section.find("packages-sold\">0</strong>"), std::string::npos);
}

}  // namespace
}  // namespace crm::testing
