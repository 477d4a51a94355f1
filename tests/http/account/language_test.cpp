// The account's language: chosen at sign-up from what the browser asks for,
// changed on the settings page, and spoken by the pages beyond the record
// lists and by the messages to customers.
#include <gtest/gtest.h>

#include <string>

#include "tests/http/agenda/agenda_fixture.hpp"

namespace crm::testing {
namespace {

class LanguageTest : public AgendaTest {
protected:
    // An account signed up by a browser that sends `acceptLanguage`.
    Account signUpAsking(const std::string& acceptLanguage) {
        const std::string email = freshEmail("lang");
        const auto res =
            request(port_, {.method = "POST",
                            .target = "/auth/signup",
                            .body = "email=" + formEncode(email) + "&name=Sal%C3%A3o&password=pw",
                            .headers = {{"Accept-Language", acceptLanguage}}});
        EXPECT_EQ(res.status, 302);
        Account a;
        a.session = sessionCookie(res);
        a.email = email;
        a.id =
            std::stoll(sql_->text("SELECT account_id FROM accounts WHERE email = " + lit(email)));
        a.client =
            std::stoll(sql_->text("SELECT client_id FROM clients WHERE account_id = " + n(a.id)));
        return a;
    }
};

TEST_F(LanguageTest, ABrowserAskingForPortugueseGetsPortugueseFromTheStart) {
    const Account pt = signUpAsking("pt-BR,pt;q=0.9,en;q=0.8");
    EXPECT_EQ(sql_->text("SELECT language FROM account_settings WHERE account_id = " + n(pt.id)),
              "pt-BR");
    const std::string page = agenda(pt);
    EXPECT_NE(page.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(page.find(">Configurações</a>"), std::string::npos);

    // Any other browser keeps today's default, with no choice stored.
    for (const std::string header : {"en-US,en;q=0.9", "fr-FR", ""}) {
        SCOPED_TRACE(header);
        const Account en = signUpAsking(header);
        EXPECT_EQ(
            sql_->text("SELECT count(*) FROM account_settings WHERE account_id = " + n(en.id)),
            "0");
        EXPECT_NE(agenda(en).find("<html lang=\"en\">"), std::string::npos);
    }
}

TEST_F(LanguageTest, TheSettingsFormChangesItAndRefusesOthers) {
    const Account a = signUp();
    const std::string base = "time_zone=America%2FSao_Paulo&country_code=55";
    EXPECT_NE(get(port_, "/settings", a.session)
                  .body.find("<option value=\"en\" selected>English</option>"),
              std::string::npos);

    // The default, repeated by the form, is no choice.
    EXPECT_EQ(post(port_, "/settings", base + "&language=en", a.session).status, 302);
    const std::string stored =
        "SELECT COALESCE(language, '') FROM account_settings "
        "WHERE account_id = " +
        n(a.id);
    EXPECT_EQ(sql_->text(stored), "");

    EXPECT_EQ(post(port_, "/settings", base + "&language=pt-BR", a.session).status, 302);
    EXPECT_EQ(sql_->text(stored), "pt-BR");
    EXPECT_NE(get(port_, "/settings", a.session)
                  .body.find("<option value=\"pt-BR\" selected>Português (Brasil)</option>"),
              std::string::npos);
    // A form without the field keeps the choice.
    EXPECT_EQ(post(port_, "/settings", base, a.session).status, 302);
    EXPECT_EQ(sql_->text(stored), "pt-BR");
    EXPECT_EQ(post(port_, "/settings", base + "&language=en", a.session).status, 302);
    EXPECT_EQ(sql_->text(stored), "en");

    const auto refused = post(port_, "/settings", base + "&language=fr", a.session);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(sql_->text(stored), "en");
}

}  // namespace
}  // namespace crm::testing
