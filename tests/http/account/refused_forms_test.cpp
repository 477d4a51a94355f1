#include <gtest/gtest.h>

#include <string>

#include "tests/support/record_pages.hpp"

namespace crm::testing {
namespace {

// A refused form beyond the record lists comes back whole: what was typed
// stays, the message stands beside its field.
class RefusedFormsTest : public RecordPagesTest {};

TEST_F(RefusedFormsTest, ClosingWithAWrongPasswordKeepsTheForm) {
    const Account a = signUp();
    const auto res = send("POST", "/settings/close-account", a.session, "password=wrong");
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res.body.find("<form method=\"post\" action=\"/settings/close-account\""),
              std::string::npos);
    EXPECT_NE(res.body.find("<input type=\"password\" name=\"password\" aria-invalid=\"true\" "
                            "aria-describedby=\"password-error\""),
              std::string::npos);
    EXPECT_NE(res.body.find("<p class=\"error\" id=\"password-error\">Wrong password</p>"),
              std::string::npos);
    // A password is never sent back.
    EXPECT_EQ(res.body.find("wrong"), std::string::npos);
    EXPECT_EQ(sql_->number("SELECT count(*) FROM accounts WHERE account_id = " + n(a.id)), 1);
}

TEST_F(RefusedFormsTest, ErasingWithoutTheWordKeepsWhatWasTyped) {
    const Account a = signUp();
    const Account b = signUp();
    const auto ana = addCustomer(a.client, "Ana");
    const std::string target = "/customers/" + n(ana) + "/erase";
    const auto res = send("POST", target, a.session, "confirm=%3Cb%3Eyes");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("<h1>Ana</h1>"), std::string::npos);
    EXPECT_NE(res.body.find("name=\"confirm\" aria-invalid=\"true\" aria-describedby=\"confirm-"
                            "error\" autocomplete=\"off\" required value=\"&lt;b&gt;yes\">"),
              std::string::npos);
    EXPECT_NE(res.body.find("<p class=\"error\" id=\"confirm-error\">Type erase in the confirm "
                            "field to erase the customer</p>"),
              std::string::npos);
    // Another account's customer stays out of reach, refused or not.
    EXPECT_EQ(send("POST", target, b.session, "confirm=no").status, 404);
    EXPECT_EQ(sql_->text("SELECT name FROM customers WHERE customer_id = " + n(ana)), "Ana");
}

TEST_F(RefusedFormsTest, PortugueseRefusalsSpeakPortuguese) {
    const Account a = signUp();
    ASSERT_EQ(send("POST", "/settings", a.session,
                   "language=pt-BR&time_zone=America%2FSao_Paulo&country_code=55")
                  .status,
              302);
    const auto res =
        send("POST", "/settings", a.session, "language=pt-BR&time_zone=Sao+Paulo&country_code=55");
    EXPECT_EQ(res.status, 400);
    EXPECT_NE(res.body.find("value=\"Sao Paulo\""), std::string::npos);
    EXPECT_NE(res.body.find("<p class=\"error\" id=\"time_zone-error\">Fuso horário desconhecido"),
              std::string::npos);
    const auto close = send("POST", "/settings/close-account", a.session, "password=x");
    EXPECT_NE(close.body.find(">Senha incorreta</p>"), std::string::npos);
    // In Portuguese the word to type is Portuguese, and the English one
    // still works.
    const auto bia = addCustomer(a.client, "Bia");
    const auto refused = send("POST", "/customers/" + n(bia) + "/erase", a.session, "confirm=x");
    EXPECT_NE(refused.body.find("Digite apagar para confirmar"), std::string::npos);
    EXPECT_EQ(send("POST", "/customers/" + n(bia) + "/erase", a.session, "confirm=apagar").status,
              302);
}

TEST_F(RefusedFormsTest, TheAppInstallsFromItsManifest) {
    const auto manifest = get(port_, "/manifest.webmanifest");
    EXPECT_EQ(manifest.status, 200);
    EXPECT_EQ(manifest.header("Content-Type"), "application/manifest+json; charset=utf-8");
    EXPECT_NE(manifest.body.find("\"start_url\": \"/agenda\""), std::string::npos);
    EXPECT_NE(manifest.body.find("\"display\": \"standalone\""), std::string::npos);
    struct Case {
        std::string file, type, starts;
    };
    const Case icons[] = {{"icon-192.png", "image/png", "\x89PNG"},
                          {"icon-512.png", "image/png", "\x89PNG"},
                          {"icon.svg", "image/svg+xml", "<svg"}};
    for (const Case& c : icons) {
        SCOPED_TRACE(c.file);
        EXPECT_NE(manifest.body.find("/icons/" + c.file), std::string::npos);
        const auto icon = get(port_, "/icons/" + c.file);
        EXPECT_EQ(icon.status, 200);
        EXPECT_EQ(icon.header("Content-Type"), c.type);
        EXPECT_TRUE(icon.body.starts_with(c.starts));
    }
    EXPECT_EQ(get(port_, "/icons/icon.png").status, 404);
    EXPECT_EQ(get(port_, "/icons/..%2Fmanifest.webmanifest").status, 404);

    // Every page of the layout links it.
    const Account a = signUp();
    const auto settings = get(port_, "/settings", a.session);
    EXPECT_NE(settings.body.find("<link rel=\"manifest\" href=\"/manifest.webmanifest\">"),
              std::string::npos);
}

}  // namespace
}  // namespace crm::testing
