// Packages over HTTP: sold from the customer's page with their payment, a
// session used by "done" in the agenda and given back by a status back,
// none past the expiry or below none left, shown in the history and on the
// agenda's row, and bad sales refused with nothing stored.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>

#include "tests/http/regulars/regulars_fixture.hpp"

namespace crm::testing {
namespace {

class PackagesTest : public RegularsTest {
protected:
    struct Shop {
        Account account;
        std::int64_t ana = 0;
        std::int64_t pilates = 0;
    };

    Shop shop() {
        Shop s{signUpIn("America/Sao_Paulo")};
        s.ana = addCustomer(s.account.client, "Ana <Lú> & \"Co\"", "(11) 98765-4321");
        s.pilates = addService(s.account.client, "Pilates", "50 min", 90);
        return s;
    }

    HttpResponse sell(const Shop& s, const std::string& fields) {
        return form(s.account, "/people/" + n(s.ana) + "/packages", fields);
    }

    std::string packages(const Shop& s) {
        return sql_->text(
            "SELECT group_concat(sessions || '/' || used || ' ' || CAST(price * 100 AS INTEGER) || "
            "' ' || "
            "COALESCE(expires, '-') || ' ' || sold_on, ', ') FROM (SELECT * FROM packages "
            "WHERE customer_id = " +
            n(s.ana) + " ORDER BY package_id) AS p");
    }

    std::string status(const Shop& s, std::int64_t appointment, const std::string& to) {
        const auto res = form(s.account, "/agenda/" + n(appointment) + "/status", "status=" + to);
        EXPECT_EQ(res.status, 200) << res.body;
        return res.body;
    }
};

TEST_F(PackagesTest, SellingNeedsASession) {
    const auto res = send("POST", "/people/1/packages", "", "sessions=10");
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), "/auth/login");
}

TEST_F(PackagesTest, SoldUsedByDoneAndGivenBackByAStatusBack) {
    const Shop s = shop();
    auto res = sell(
        s, "service_id=" + n(s.pilates) + "&sessions=2&price=350.00&expires=2027-06-30&has_paid=1");
    ASSERT_EQ(res.status, 302) << res.body;
    EXPECT_EQ(res.header("Location"), "/people/" + n(s.ana) + "#packages");
    EXPECT_EQ(packages(s), "2/0 35000 2027-06-30 2026-12-18");
    // Its payment is the customer's, paid today, of its price.
    EXPECT_EQ(sql_->text("SELECT has_paid || ' ' || CAST(amount * 100 AS INTEGER) || ' ' || "
                         "payment_date || ' ' || "
                         "client_id FROM payments WHERE payment_id = (SELECT payment_id FROM "
                         "packages WHERE customer_id = " +
                         n(s.ana) + ")"),
              "1 35000 2026-12-18 " + n(s.account.client));

    const auto first = book(s.account.client, s.ana, s.pilates, "2026-12-18", "09:00");
    const auto second = book(s.account.client, s.ana, s.pilates, "2026-12-19", "09:00");
    const auto third = book(s.account.client, s.ana, s.pilates, "2026-12-20", "09:00");
    std::string row = status(s, first, "done");
    EXPECT_NE(row.find("<span class=\"package-mark\">Package session: 1 of 2 used</span>"),
              std::string::npos)
        << row;
    // Marked done again, nothing more is taken.
    status(s, first, "done");
    status(s, second, "done");
    EXPECT_EQ(packages(s), "2/2 35000 2027-06-30 2026-12-18");
    // None left: the third is owed as usual.
    row = status(s, third, "done");
    EXPECT_EQ(row.find("package-mark"), std::string::npos);
    EXPECT_EQ(count("package_sessions", "schedule_id = " + n(third)), 0);
    // A status back gives the session back, and the third can take it.
    status(s, second, "confirmed");
    EXPECT_EQ(packages(s), "2/1 35000 2027-06-30 2026-12-18");
    status(s, third, "done");
    EXPECT_EQ(count("package_sessions", "schedule_id = " + n(third)), 1);

    // The history shows what is used and left; the agenda marks the rows.
    const std::string history =
        get(port_, "/customers/" + n(s.ana) + "/history", s.account.session).body;
    EXPECT_NE(history.find("<strong class=\"service\">Pilates</strong> · <span "
                           "class=\"sessions\">2 of 2 used, 0 left</span> · 350.00 · <span "
                           "class=\"paid\">paid</span>"),
              std::string::npos)
        << history;
    EXPECT_NE(history.find("Sold on 2026-12-18 · expires on 2027-06-30"), std::string::npos);
    EXPECT_NE(history.find("<form method=\"post\" action=\"/people/" + n(s.ana) + "/packages\""),
              std::string::npos);
    // The customer's page too, with the form that sells another.
    const std::string person = get(port_, "/people/" + n(s.ana), s.account.session).body;
    EXPECT_NE(person.find("<span class=\"sessions\">2 of 2 used, 0 left</span>"), std::string::npos)
        << person;
    EXPECT_NE(person.find("<form method=\"post\" action=\"/people/" + n(s.ana) + "/packages\""),
              std::string::npos);
    const std::string page = agenda(s.account);
    EXPECT_NE(appointmentMarkup(page, first).find("Package session: 2 of 2 used"),
              std::string::npos);
    EXPECT_EQ(appointmentMarkup(page, second).find("package-mark"), std::string::npos);
}

TEST_F(PackagesTest, ExpiredPackagesAndOtherServicesGiveNoSession) {
    const Shop s = shop();
    const auto massage = addService(s.account.client, "Massage", "1h", 120);
    ASSERT_EQ(
        sell(s, "service_id=" + n(s.pilates) + "&sessions=5&price=300&expires=2026-12-31").status,
        302);
    // After the expiry day, none is used; on it, one is.
    const auto late = book(s.account.client, s.ana, s.pilates, "2027-01-05", "09:00");
    status(s, late, "done");
    EXPECT_EQ(count("package_sessions", "schedule_id = " + n(late)), 0);
    const auto onTheDay = book(s.account.client, s.ana, s.pilates, "2026-12-31", "09:00");
    status(s, onTheDay, "done");
    EXPECT_EQ(count("package_sessions", "schedule_id = " + n(onTheDay)), 1);
    const auto other = book(s.account.client, s.ana, massage, "2026-12-20", "09:00");
    status(s, other, "done");
    EXPECT_EQ(count("package_sessions", "schedule_id = " + n(other)), 0);
    // An owed package's payment links to its PIX code.
    const std::string history =
        get(port_, "/customers/" + n(s.ana) + "/history", s.account.session).body;
    EXPECT_NE(history.find("<span class=\"unpaid\">owed</span> <a href=\"/payments/"),
              std::string::npos);
}

TEST_F(PackagesTest, BadSalesAreRefusedAndStoreNothing) {
    const Shop s = shop();
    const Account other = signUpIn("America/Sao_Paulo");
    const auto elsewhere = addService(addClient(s.account, "Second"), "Elsewhere");
    const auto theirs = addService(other.client, "Theirs");
    const std::string service = "service_id=" + n(s.pilates);
    struct Case {
        std::string fields;
        const char* field;
        const char* error;
    };
    const Case cases[] = {
        {service + "&sessions=0&price=100", "sessions", "a number from 1 to 100"},
        {service + "&sessions=101&price=100", "sessions", "a number from 1 to 100"},
        {service + "&sessions=ten&price=100", "sessions", "a number from 1 to 100"},
        {service + "&sessions=&price=100", "sessions", "a number from 1 to 100"},
        {service + "&sessions=10&price=abc", "price", "Give the price as an amount"},
        {service + "&sessions=10&price=-5", "price", "Give the price as an amount"},
        {service + "&sessions=10&price=", "price", "Give the price as an amount"},
        {service + "&sessions=10&price=100&expires=2026-12-17", "expires", "That day has passed"},
        {service + "&sessions=10&price=100&expires=2027-02-30", "expires", "as a date"},
        {"service_id=" + n(elsewhere) + "&sessions=10&price=100", "service_id",
         "Choose a service of this customer&#39;s business."},
        {"service_id=" + n(theirs) + "&sessions=10&price=100", "service_id", "Choose a service"},
        {"sessions=10&price=100", "service_id", "Choose a service"},
    };
    const std::int64_t payments = count("payments", "customer_id = " + n(s.ana));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const auto res = sell(s, c.fields);
        EXPECT_EQ(res.status, 400);
        EXPECT_NE(
            inside(res.body, "id=\"" + std::string(c.field) + "-error\">", "</p>").find(c.error),
            std::string::npos)
            << res.body;
        EXPECT_NE(res.body.find("<meta name=\"viewport\""), std::string::npos);
    }
    // What was typed comes back.
    const auto res = sell(s, service + "&sessions=101&price=%3Cb%3E");
    EXPECT_NE(inside(res.body, "id=\"sessions\" name=\"sessions\"", ">").find("value=\"101\""),
              std::string::npos);
    EXPECT_NE(res.body.find("value=\"&lt;b&gt;\""), std::string::npos);
    EXPECT_EQ(packages(s), "NULL");
    EXPECT_EQ(count("payments", "customer_id = " + n(s.ana)), payments);

    // Another account's customer, or none, is not found.
    const auto cy = addCustomer(other.client, "Cy", "");
    for (const std::string& id : {n(cy), std::string("0"), std::string("x")}) {
        SCOPED_TRACE(id);
        const auto refused = form(s.account, "/people/" + id + "/packages",
                                  "service_id=" + n(theirs) + "&sessions=10&price=100");
        EXPECT_EQ(refused.status, 404);
        EXPECT_EQ(refused.body, "Customer not found\n");
    }
    EXPECT_EQ(count("packages", "customer_id = " + n(cy)), 0);
}

// A package of one session and two appointments marked done at once: one
// takes it, the other is owed.
TEST_F(PackagesTest, TwoDoneAtOnceShareTheLastSession) {
    const Shop s = shop();
    ASSERT_EQ(sell(s, "service_id=" + n(s.pilates) + "&sessions=1&price=90").status, 302);
    const auto one = book(s.account.client, s.ana, s.pilates, "2026-12-18", "09:00");
    const auto two = book(s.account.client, s.ana, s.pilates, "2026-12-18", "10:00");
    std::latch start(2);
    const auto mark = [&](std::int64_t id) {
        start.arrive_and_wait();
        const auto res = form(s.account, "/agenda/" + n(id) + "/status", "status=done");
        EXPECT_EQ(res.status, 200);
    };
    std::thread first(mark, one);
    std::thread second(mark, two);
    first.join();
    second.join();
    EXPECT_EQ(count("package_sessions", "schedule_id IN (" + n(one) + ", " + n(two) + ")"), 1);
    EXPECT_EQ(packages(s), "1/1 9000 - 2026-12-18");
}

}  // namespace
}  // namespace crm::testing
