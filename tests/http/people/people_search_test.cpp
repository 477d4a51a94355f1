#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/people/people_fixture.hpp"

namespace crm::testing {
namespace {

using Ids = std::vector<std::string>;

TEST_F(PeopleTest, EveryRouteNeedsASession) {
    const std::pair<std::string, std::string> routes[] = {
        {"GET", "/people"},      {"GET", "/people?q=ana"},      {"GET", "/people/1"},
        {"POST", "/people/1"},   {"POST", "/people/1/notes"},   {"GET", "/agenda/new"},
        {"POST", "/agenda/new"}, {"POST", "/agenda/1/payment"}, {"POST", "/agenda/1/payment/undo"},
    };
    for (const auto& [method, target] : routes) {
        SCOPED_TRACE(method + " " + target);
        const auto res = request(port_, {.method = method, .target = target, .body = "x=1"});
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
    }
}

TEST_F(PeopleTest, FindsByPartOfANameOrPhoneAsOwnersType) {
    const Account me = signUpSpeaking("pt-BR");
    const auto other = addClient(me, "Studio Two");
    const auto maria = addCustomer(me.client, "Maria José da Conceição", "(11) 98765-4321");
    const auto cecilia = addCustomer(other, "ÇÉCILIA Ñúñez", "+55 21 91234-5678");
    const auto ana = addCustomer(me.client, "Ana <b>Souza</b> & Cia", "");
    // Another account's customer of the same name stays out.
    const Account them = signUp();
    addCustomer(them.client, "Maria Conceição", "(11) 98765-4321");

    struct Case {
        std::string typed;
        Ids want;
    };
    const Case cases[] = {
        {"conceicao", {n(maria)}},
        {"CONCEIÇÃO", {n(maria)}},
        {"jos conc", {n(maria)}},
        {"cecilia", {n(cecilia)}},
        {"nunez", {n(cecilia)}},
        {"98765", {n(maria)}},
        {"(11) 98765-4321", {n(maria)}},
        {"4321", {n(maria)}},
        {"1234", {n(cecilia)}},
        {"souza", {n(ana)}},
        {"b", {n(ana)}},
        {"aria", {}},
        {"maria souza", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(found(me, c.typed), c.want);
    }

    // The whole page: the search form, the names escaped, each opening her page.
    const auto page = get(port_, "/people?q=souza", me.session);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Clientes - CRM</title>"), std::string::npos);
    EXPECT_NE(page.body.find("name=\"q\""), std::string::npos);
    EXPECT_NE(page.body.find("value=\"souza\""), std::string::npos);
    EXPECT_NE(page.body.find("<a href=\"/people/" + n(ana) +
                             "\"><strong>Ana &lt;b&gt;Souza&lt;/b&gt; &amp; Cia</strong></a>"),
              std::string::npos);
    const auto none = request(
        port_,
        {.target = "/people?q=zzz", .cookie = me.session, .headers = {{"HX-Request", "true"}}});
    EXPECT_EQ(none.body, "<p class=\"muted\">Nenhum cliente encontrado.</p>\n");
}

// At most ten, whatever the account holds; a customer written a moment ago
// by any program is found at once, and one renamed by her new name only.
TEST_F(PeopleTest, TenAtMostAndEveryWriteSeenAtOnce) {
    const Account me = signUpSpeaking("en");
    for (int i = 0; i < 25; ++i) addCustomer(me.client, "Bia " + std::to_string(i), "");
    EXPECT_EQ(found(me, "bia").size(), 10u);

    const auto fresh = addCustomer(me.client, "Zuleica Freshname", "");
    EXPECT_EQ(found(me, "freshn"), Ids{n(fresh)});
    sql_->exec("UPDATE customers SET name = 'Zuleica Renamed' WHERE customer_id = " + n(fresh));
    EXPECT_EQ(found(me, "freshn"), Ids{});
    EXPECT_EQ(found(me, "renam"), Ids{n(fresh)});
    sql_->exec("DELETE FROM customers WHERE customer_id = " + n(fresh));
    EXPECT_EQ(found(me, "zuleica"), Ids{});
}

TEST_F(PeopleTest, PicksForTheNewAppointmentForm) {
    const Account me = signUpSpeaking("en");
    const auto bia = addCustomer(me.client, "Bia \"Bee\"", "11 91234-5678");
    const auto res = get(port_, "/people?q=bia&pick=1", me.session);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body,
              "<label class=\"pick\"><input type=\"radio\" name=\"customer_id\" value=\"" + n(bia) +
                  "\" checked> <strong>Bia &#34;Bee&#34;</strong> <span class=\"phone\">"
                  "11 91234-5678</span> <span class=\"client\">Owner</span></label>\n");
    EXPECT_EQ(get(port_, "/people?q=&pick=1", me.session).body,
              "<p class=\"muted\">Type part of a name or phone.</p>\n");
}

TEST_F(PeopleTest, WithoutASearchTheNewestComeFirst) {
    const Account me = signUpSpeaking("en");
    const auto first = addCustomer(me.client, "First", "");
    const auto second = addCustomer(me.client, "Second", "");
    const auto page = get(port_, "/people", me.session);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(between(page.body, "<li><a href=\"/people/", "\""), (Ids{n(second), n(first)}));
    EXPECT_NE(page.body.find("<h2>Newest customers</h2>"), std::string::npos);
}

}  // namespace
}  // namespace crm::testing
