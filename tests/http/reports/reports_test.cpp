#include <memory>
#include <string>
#include <vector>

#include "tests/http/reports/reports_fixture.hpp"

namespace crm::testing {
namespace {

const std::string kDecember = "from=2026-12-01&to=2026-12-31";
const std::string kSalon = "Salão Zé & \"Filhos\"";

TEST_F(ReportsTest, EverySectionSumsTheMonthToTheCent) {
    const Books k = books();

    CsvRows received = table(k.a, "received", kDecember);
    ASSERT_EQ(received.size(), 32u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"Day", "Payments", "Amount"}));
    EXPECT_EQ(received[1], (std::vector<std::string>{"2026-12-01", "0", "0.00"}));
    EXPECT_EQ(received[10], (std::vector<std::string>{"2026-12-10", "1000", "100.00"}));
    EXPECT_EQ(received[15], (std::vector<std::string>{"2026-12-15", "1", "25.50"}));
    EXPECT_EQ(received[31], (std::vector<std::string>{"2026-12-31", "0", "0.00"}));

    const std::pair<std::string, CsvRows> cases[] = {
        {"by-method",
         {{"Method", "Payments", "Amount"}, {"PIX", "1000", "100.00"}, {"Dinheiro", "1", "25.50"}}},
        {"by-service",
         {{"Service", "Payments", "Amount"},
          {"Corte, lavagem", "1000", "100.00"},
          {"No appointment", "1", "25.50"}}},
        {"by-client", {{"Business", "Payments", "Amount"}, {kSalon, "1001", "125.50"}}},
        {"owed",
         {{"Date", "Customer", "Phone", "Business", "Amount"},
          {"2026-12-02", "Bia, \"a\" =1+1", "11 5555-0000", "Barbearia; Centro", "40.00"},
          {"2026-12-31", "Ana <Souza>", "'+55 11 91234-5678", kSalon, "0.05"}}},
        {"appointments",
         {{"Status", "Appointments"},
          {"pending", "0"},
          {"confirmed", "0"},
          {"done", "1"},
          {"no-show", "1"},
          {"cancelled", "1"},
          {"remarcado", "1"}}},
        {"new-customers",
         {{"Joined", "Customer", "Phone", "Business"},
          {"2026-12-02", "Ana <Souza>", "'+55 11 91234-5678", kSalon},
          {"2026-12-20", "Bia, \"a\" =1+1", "11 5555-0000", "Barbearia; Centro"}}},
        {"top-customers",
         {{"Customer", "Business", "Payments", "Amount"},
          {"Ana <Souza>", kSalon, "1001", "125.50"}}},
        {"bring-back",
         {{"Last appointment", "Customer", "Phone", "Business"},
          {"2026-09-01", "Caio", "", kSalon}}},
    };
    for (const auto& [slug, want] : cases) {
        SCOPED_TRACE(slug);
        EXPECT_EQ(table(k.a, slug, kDecember), want);
    }

    const auto page = get(port_, "/reports?" + kDecember, k.a.session);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    for (const std::string& want : std::vector<std::string>{
             "Received: <strong>125.50</strong> in 1001 payments",
             "2 payments not yet paid, <strong>40.05</strong> in all.",
             "4 appointments; no-show rate <strong>25.0%</strong> (1 of 4).",
             "<title>Money received per day, 2026-12-01 to 2026-12-31</title>",
             "<title>Money received by business</title>",
             "Salão Zé &amp; &#34;Filhos&#34;",
             "<a href=\"/customers/" + n(k.ana) + "/history\">Ana &lt;Souza&gt;</a>",
             "href=\"/export/report-owed.csv?from=2026-12-01&amp;to=2026-12-31\" download",
         }) {
        EXPECT_NE(page.body.find(want), std::string::npos) << want;
    }
    EXPECT_EQ(page.body.find("Outsider"), std::string::npos);
    EXPECT_EQ(page.body.find("<Souza>"), std::string::npos);
}

// Amounts count in cents as the file rounds them (half away from zero, on
// the double as stored), a text counts as a payment's date when it has a
// date's shape, and services of one name keep one order: on either store.
TEST_F(ReportsTest, LooseValuesCountAlikeOnEitherStore) {
    const Account a = signUp();
    const auto ana = customer(a.client, "Ana", "1", "2026-01-01 00:00:00");
    const auto first =
        row("services", "client_id, name, price, created_at", n(a.client) + ", 'Corte', 10, 1");
    const auto second =
        row("services", "client_id, name, price, created_at", n(a.client) + ", 'Corte', 5, 1");
    const auto once = appointment(a.client, ana, first, "2026-02-01", "done");
    const auto twice = appointment(a.client, ana, second, "2026-02-01", "done");
    payment(a.client, ana, once, true, "10", "2026-02-01", "PIX");
    payment(a.client, ana, twice, true, "5", "2026-02-01", "PIX");
    payment(a.client, ana, twice, true, "5", "2026-02-01", "PIX");

    const struct {
        std::string amount;
        std::string cents;
    } amounts[] = {{"0.005", "0.01"}, {"1.005", "1.00"}, {"2.675", "2.68"}, {"0.125", "0.13"}};
    for (std::size_t i = 0; i < std::size(amounts); ++i) {
        payment(a.client, ana, 0, true, amounts[i].amount, "2026-02-0" + n(static_cast<int>(i) + 2),
                "PIX");
    }
    payment(a.client, ana, 0, false, "1", "2026-02-30", "");
    payment(a.client, ana, 0, false, "2", "2026-2-01", "", "2026-02-10 12:00:00");
    row("payments", "client_id, customer_id, has_paid, amount, payment_date, created_at",
        n(a.client) + ", " + n(ana) + ", NULL, 3, '2026-02-20', 1");

    const std::string period = "from=2026-02-01&to=2026-03-31";
    const CsvRows received = table(a, "received", period);
    ASSERT_EQ(received.size(), 60u);
    EXPECT_EQ(received[1], (std::vector<std::string>{"2026-02-01", "3", "20.00"}));
    for (std::size_t i = 0; i < std::size(amounts); ++i) {
        SCOPED_TRACE(amounts[i].amount);
        EXPECT_EQ(received[i + 2],
                  (std::vector<std::string>{"2026-02-0" + n(static_cast<int>(i) + 2), "1",
                                            amounts[i].cents}));
    }
    EXPECT_EQ(table(a, "by-service", period), (CsvRows{{"Service", "Payments", "Amount"},
                                                       {"Corte", "1", "10.00"},
                                                       {"Corte", "2", "10.00"},
                                                       {"No appointment", "4", "3.82"}}));
    const std::string business =
        sql_->text("SELECT name FROM clients WHERE client_id = " + n(a.client));
    EXPECT_EQ(table(a, "owed", period),
              (CsvRows{{"Date", "Customer", "Phone", "Business", "Amount"},
                       {"2026-02-10", "Ana", "1", business, "2.00"},
                       {"2026-02-20", "Ana", "1", business, "3.00"},
                       {"2026-02-30", "Ana", "1", business, "1.00"}}));
}

TEST_F(ReportsTest, SemicolonsAndDecimalCommasReadBack) {
    const Books k = books();
    EXPECT_EQ(table(k.a, "by-service", kDecember, true),
              (CsvRows{{"Service", "Payments", "Amount"},
                       {"Corte, lavagem", "1000", "100,00"},
                       {"No appointment", "1", "25,50"}}));
    EXPECT_EQ(table(k.a, "owed", kDecember, true).at(1),
              (std::vector<std::string>{"2026-12-02", "Bia, \"a\" =1+1", "11 5555-0000",
                                        "Barbearia; Centro", "40,00"}));
}

TEST_F(ReportsTest, OneBusinessAndAWholeYearByMonth) {
    const Books k = books();
    const std::string other = kDecember + "&client_id=" + n(k.otherClient);
    EXPECT_EQ(table(k.a, "by-client", other), (CsvRows{{"Business", "Payments", "Amount"}}));
    EXPECT_EQ(table(k.a, "owed", other).size(), 2u);
    EXPECT_EQ(table(k.a, "appointments", other).back(),
              (std::vector<std::string>{"remarcado", "1"}));

    // Another account's business filters to nothing rather than to its rows.
    const std::string theirs = kDecember + "&client_id=" + n(k.b.client);
    EXPECT_EQ(table(k.a, "by-client", theirs), (CsvRows{{"Business", "Payments", "Amount"}}));
    EXPECT_EQ(table(k.a, "owed", theirs).size(), 1u);

    const CsvRows year = table(k.a, "received", "from=2026-01-01&to=2026-12-31");
    ASSERT_EQ(year.size(), 13u);
    EXPECT_EQ(year[0], (std::vector<std::string>{"Month", "Payments", "Amount"}));
    EXPECT_EQ(year[1], (std::vector<std::string>{"2026-01", "0", "0.00"}));
    EXPECT_EQ(year[11], (std::vector<std::string>{"2026-11", "1", "99.99"}));
    EXPECT_EQ(year[12], (std::vector<std::string>{"2026-12", "1001", "125.50"}));

    // The other account sees only its own.
    EXPECT_EQ(table(k.b, "by-client", kDecember),
              (CsvRows{{"Business", "Payments", "Amount"}, {"Owner", "1", "1000.00"}}));
    EXPECT_EQ(table(k.b, "appointments", kDecember).at(4),
              (std::vector<std::string>{"no-show", "1"}));
}

// What is still owed is everything unpaid up to the period's last day, those
// dated in the period marked; the page shows it kOwedRows at a time and the
// CSV holds it all.
TEST_F(ReportsTest, StillOwedListsEveryUnpaidUpToThePeriodsEndInWindows) {
    const Account a = signUp();
    const auto ana = customer(a.client, "Ana", "1", "2026-01-01 00:00:00");
    payment(a.client, ana, 0, false, "7", "2026-10-05", "");
    payment(a.client, ana, 0, true, "9", "2026-11-05", "PIX");
    payment(a.client, ana, 0, false, "3", "2026-12-09", "");
    payment(a.client, ana, 0, false, "1", "2027-01-02", "");
    const std::string business =
        sql_->text("SELECT name FROM clients WHERE client_id = " + n(a.client));
    EXPECT_EQ(table(a, "owed", kDecember),
              (CsvRows{{"Date", "Customer", "Phone", "Business", "Amount"},
                       {"2026-10-05", "Ana", "1", business, "7.00"},
                       {"2026-12-09", "Ana", "1", business, "3.00"}}));
    auto page = get(port_, "/reports?" + kDecember, a.session);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("2 payments not yet paid, <strong>10.00</strong> in all. 1 of them, "
                             "<strong>3.00</strong>, dated in this period (in bold); the others "
                             "before it."),
              std::string::npos);
    EXPECT_NE(page.body.find("<tr><td>2026-10-05</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<tr class=\"in-period\"><td>2026-12-09</td>"), std::string::npos);
    EXPECT_EQ(page.body.find("owed_offset="), std::string::npos);

    // 250 more in November: three windows.
    sql_->exec(
        "WITH RECURSIVE i(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM i WHERE k < 250) "
        "INSERT INTO payments (client_id, customer_id, has_paid, amount, payment_date, "
        "created_at) SELECT " +
        n(a.client) + ", " + n(ana) + ", 0, 2, '2026-11-20', 1 FROM i");
    EXPECT_EQ(table(a, "owed", kDecember).size(), 253u);
    const auto rowsOf = [](const std::string& body) {
        const auto start = body.find("<table id=\"table-owed\">");
        const auto end = body.find("</table>", start);
        std::size_t count = 0;
        for (auto at = body.find("<tr", start); at < end; at = body.find("<tr", at + 1)) ++count;
        return count - 1;  // the heading's
    };
    const std::string owedLink = "/reports?" + kDecember;
    const struct {
        std::string offset;
        std::size_t rows;
        std::string range;
        bool earlier, later;
    } windows[] = {
        {"", 100, "Rows 1 to 100 of 252.", false, true},
        {"&owed_offset=100", 100, "Rows 101 to 200 of 252.", true, true},
        {"&owed_offset=200", 52, "Rows 201 to 252 of 252.", true, false},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.offset);
        page = get(port_, "/reports?" + kDecember + w.offset, a.session);
        ASSERT_EQ(page.status, 200);
        EXPECT_EQ(rowsOf(page.body), w.rows);
        EXPECT_NE(page.body.find(w.range), std::string::npos);
        EXPECT_EQ(page.body.find(">Earlier</a>") != std::string::npos, w.earlier);
        EXPECT_EQ(page.body.find(">Later</a>") != std::string::npos, w.later);
        EXPECT_NE(page.body.find("252 payments not yet paid, <strong>510.00</strong> in all."),
                  std::string::npos);
    }
    EXPECT_NE(get(port_, owedLink, a.session)
                  .body.find("href=\"/reports?from=2026-12-01&amp;to=2026-12-31&amp;owed_offset="
                             "100#owed\">Later</a>"),
              std::string::npos);
}

// A customer's last appointment is their latest valid day among the
// account's businesses (or the one business asked for), whatever comes later
// in the text or lies in another account.
TEST_F(ReportsTest, WhoToBringBackGoesByTheLastValidDayInTheAccount) {
    const Books k = books();
    appointment(k.a.client, k.caio, k.service, "someday", "pending");
    const auto dora = customer(k.a.client, "Dora", "", "2026-01-01 00:00:00");
    appointment(k.a.client, dora, k.service, "2026-08-01", "done");
    appointment(k.otherClient, dora, k.service, "2026-12-01", "done");
    // Seen only in another account's business, or a customer of another
    // account seen in one of A's: never A's to bring back.
    const auto fay = customer(k.a.client, "Fay", "", "2026-01-01 00:00:00");
    appointment(k.b.client, fay, k.service, "2026-01-01", "done");
    const auto eli = customer(k.b.client, "Eli", "", "2026-01-01 00:00:00");
    appointment(k.a.client, eli, k.service, "2026-01-01", "done");

    const std::vector<std::string> heading{"Last appointment", "Customer", "Phone", "Business"};
    const std::vector<std::string> caio{"2026-09-01", "Caio", "", kSalon};
    const std::pair<std::string, CsvRows> cases[] = {
        {"", {heading, caio}},
        {"&client_id=" + n(k.a.client), {heading, caio, {"2026-08-01", "Dora", "", kSalon}}},
        {"&client_id=" + n(k.otherClient), {heading}},
    };
    for (const auto& [filter, want] : cases) {
        SCOPED_TRACE(filter);
        EXPECT_EQ(table(k.a, "bring-back", kDecember + filter), want);
    }
    EXPECT_EQ(table(k.b, "bring-back", kDecember), (CsvRows{heading}));
}

// 2026-12-01T02:00:00Z: already December in UTC, still November in
// America/Sao_Paulo (UTC-3).
inline constexpr const char* kMonthTurn = "1796090400";

// A server whose clock stands at kMonthTurn, so that the default period
// depends on the account's zone and never on the machine's or the day the
// test runs.
class ReportsClockTest : public RecordPagesTest {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"--clock", kMonthTurn},
                                                  CRM_SOURCE_DIR, true);
        port_ = server_->port();
    }
};

TEST_F(ReportsClockTest, TheCurrentMonthInTheAccountsZoneByDefault) {
    struct Case {
        const char* zone;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"UTC", "2026-12-01", "2026-12-31"},
        {"America/Sao_Paulo", "2026-11-01", "2026-11-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const Account a = signUp();
        ASSERT_EQ(post(port_, "/settings", "time_zone=" + formEncode(c.zone) + "&country_code=55",
                       a.session)
                      .status,
                  302);
        const auto res = get(port_, "/reports", a.session);
        ASSERT_EQ(res.status, 200);
        EXPECT_NE(res.body.find("name=\"from\" value=\"" + std::string(c.from) + "\""),
                  std::string::npos);
        EXPECT_NE(res.body.find("name=\"to\" value=\"" + std::string(c.to) + "\""),
                  std::string::npos);
        EXPECT_NE(res.body.find("None in this period."), std::string::npos);
    }
}

TEST_F(ReportsTest, BadPeriodsAreRefused) {
    const Account a = signUp();
    const std::pair<std::string, std::string> cases[] = {
        {"from=2026-13-01", "Invalid date\n"},
        {"from=2026-02-30", "Invalid date\n"},
        {"to=26-12-01", "Invalid date\n"},
        {"from=2026-1-01", "Invalid date\n"},
        {"from=%2B026-01-01", "Invalid date\n"},
        {"from=2026-12-02&to=2026-12-01", "The end comes before the start\n"},
        {"from=2020-01-01&to=2025-01-02", "A report covers 5 years at most\n"},
    };
    for (const auto& [query, want] : cases) {
        SCOPED_TRACE(query);
        for (const std::string path : {"/reports?", "/export/report-owed.csv?"}) {
            const auto res = get(port_, path + query, a.session);
            EXPECT_EQ(res.status, 400);
            EXPECT_EQ(res.body, want);
        }
    }
    EXPECT_EQ(get(port_, "/reports?from=2020-01-01&to=2025-01-01", a.session).status, 200);
    EXPECT_EQ(get(port_, "/reports?from=2024-02-29&to=2029-03-01", a.session).status, 200);
    EXPECT_EQ(get(port_, "/export/report-nothing.csv", a.session).status, 404);
    EXPECT_EQ(get(port_, "/reports").header("Location"), "/auth/login");
}

}  // namespace
}  // namespace crm::testing
