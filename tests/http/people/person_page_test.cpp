#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/people/people_fixture.hpp"

namespace crm::testing {
namespace {

TEST_F(PeopleTest, HerPageHoldsHerDay) {
    const Account me = signUpSpeaking("pt-BR");
    const auto ana = addCustomer(me.client, "Ana Souza", "(11) 98765-4321", "1990-05-20");
    const auto corte = addService(me.client, "Corte", "45 min", 80);
    book(me.client, ana, corte, "2026-12-19", "10:00");
    book(me.client, ana, corte, "2026-11-02", "09:00", "done");
    insert("payments",
           "client_id, customer_id, schedule_id, has_paid, amount, payment_date, payment_method",
           n(me.client) + ", " + n(ana) + ", NULL, 0, 1234.5, '2026-11-02', 'cash'");
    const auto res = get(port_, "/people/" + n(ana), me.session);
    ASSERT_EQ(res.status, 200);
    const std::string& page = res.body;
    for (const std::string& want : std::vector<std::string>{
             "<h1>Ana Souza</h1>",
             "<p class=\"business\">Negócio: Owner</p>",
             "href=\"https://wa.me/5511987654321?text=Ol%C3%A1%20Ana%21\"",
             "href=\"/agenda/new?customer_id=" + n(ana) + "\"",
             "<h2>Próximos horários</h2>\n<ul class=\"visits\">\n<li><strong>19/12/2026</strong> "
             "10:00 · Corte · <span class=\"status\">pendente</span></li>",
             "<li><strong>02/11/2026</strong> 09:00 · Corte · <span class=\"status\">concluído"
             "</span></li>",
             "Em aberto: <strong>R$ 1.234,50</strong>. Pago: <strong>R$ 0,00</strong>.",
             "name=\"birth_date\" value=\"1990-05-20\"",
             "action=\"/people/" + n(ana) + "/notes\"",
             "href=\"/customers/" + n(ana) + "/history\"",
             "action=\"/customers/" + n(ana) + "/erase\"",
         }) {
        SCOPED_TRACE(want);
        EXPECT_NE(page.find(want), std::string::npos);
    }
    // Another account's customer, and no customer, are nowhere.
    const Account them = signUp();
    for (const std::string& target :
         std::vector<std::string>{"/people/" + n(ana), std::string("/people/0"),
                                  std::string("/people/abc"), std::string("/people/999999")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(get(port_, target, them.session).status, 404);
    }
    EXPECT_EQ(postAs(them, "/people/" + n(ana), "name=Taken").status, 404);
    EXPECT_EQ(postAs(them, "/people/" + n(ana) + "/notes", "notes=x").status, 404);
    EXPECT_EQ(sql_->text("SELECT name FROM customers WHERE customer_id = " + n(ana)), "Ana Souza");
}

TEST_F(PeopleTest, ContactAndNotesAreEditedAndRefusalsKeepWhatWasTyped) {
    const Account me = signUpSpeaking("en");
    const auto bia = addCustomer(me.client, "Bia", "");
    const std::string target = "/people/" + n(bia);

    struct Case {
        const char* name;
        std::string form;
        std::string field;
        std::string message;
        std::string kept;
    };
    const Case cases[] = {
        {"no name", "name=++&phone=11", "name", "Type the name", "value=\"11\""},
        {"long name", "name=" + std::string(201, 'x'), "name", "Too long: 200 bytes at most",
         "value=\"" + std::string(201, 'x') + "\""},
        {"bad day", "name=Bia&birth_date=2026-02-30", "birth_date", "Choose a real date",
         "value=\"2026-02-30\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = postAs(me, target, c.form);
        EXPECT_EQ(res.status, 400);
        EXPECT_NE(res.body.find("id=\"" + c.field + "-error\">" + c.message + "</p>"),
                  std::string::npos);
        EXPECT_NE(res.body.find(c.kept), std::string::npos);
        EXPECT_EQ(sql_->text("SELECT name FROM customers WHERE customer_id = " + n(bia)), "Bia");
    }

    auto res = postAs(me, target,
                      "name=Beatriz+%3CB%3E&phone=%2811%29+91234-5678&birth_date=1991-03-04"
                      "&instagram=%40bia");
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("Location"), target + "?saved=1");
    EXPECT_EQ(sql_->text("SELECT name || '|' || phone || '|' || birth_date || '|' || instagram "
                         "FROM customers WHERE customer_id = " +
                         n(bia)),
              "Beatriz <B>|(11) 91234-5678|1991-03-04|@bia");
    // The search finds her by her new name at once.
    EXPECT_EQ(found(me, "beatriz"), std::vector<std::string>{n(bia)});

    res = postAs(me, target + "/notes", "notes=Prefers+mornings+%26+%3Ctea%3E");
    EXPECT_EQ(res.status, 302);
    const auto page = get(port_, target + "?saved=1", me.session).body;
    EXPECT_NE(page.find(">Prefers mornings &amp; &lt;tea&gt;</textarea>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"notice\">Saved.</p>"), std::string::npos);
    res = postAs(me, target + "/notes", "notes=" + std::string(4001, 'n'));
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("id=\"notes-error\">Too long: 4000 bytes at most</p>"),
              std::string::npos);
    EXPECT_EQ(postAs(me, target + "/notes", "notes=").status, 302);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_notes WHERE customer_id = " + n(bia)), 0);
}

// Her notes and search terms are her data: erasing her takes them, and so
// does deleting her business or closing the account.
TEST_F(PeopleTest, ErasureTakesHerNotesAndTerms) {
    const Account me = signUpSpeaking("en");
    const auto bia = addCustomer(me.client, "Bia Secret", "11 91234-5678");
    ASSERT_EQ(postAs(me, "/people/" + n(bia) + "/notes", "notes=private").status, 302);
    ASSERT_EQ(postAs(me, "/people/" + n(bia), "name=Bia+Secret&phone=11+91234-5678").status, 302);
    ASSERT_GT(sql_->number("SELECT count(*) FROM customer_terms WHERE customer_id = " + n(bia)), 0);
    EXPECT_EQ(postAs(me, "/customers/" + n(bia) + "/erase", "confirm=erase").status, 302);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_notes WHERE customer_id = " + n(bia)), 0);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_terms WHERE customer_id = " + n(bia) +
                           " AND term IN ('bia', 'secret', '912345678')"),
              0);
    EXPECT_TRUE(found(me, "secret").empty());

    const auto other = addClient(me, "Other");
    const auto cai = addCustomer(other, "Caio", "");
    ASSERT_EQ(postAs(me, "/people/" + n(cai) + "/notes", "notes=x").status, 302);
    ASSERT_EQ(postAs(me, "/people/" + n(cai), "name=Caio").status, 302);
    EXPECT_EQ(send("DELETE", "/clients/" + n(other), me.session).status, 200);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_notes WHERE customer_id = " + n(cai)), 0);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_terms WHERE customer_id = " + n(cai)), 0);

    ASSERT_EQ(postAs(me, "/people/" + n(bia) + "/notes", "notes=y").status, 302);
    EXPECT_EQ(postAs(me, "/settings/close-account", "password=pw").status, 302);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_notes WHERE customer_id = " + n(bia)), 0);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM customer_terms WHERE account_id = " + n(me.id)),
              0);
}

}  // namespace
}  // namespace crm::testing
