// PIX over HTTP: each business's key checked by its kind and its texts
// folded, refused input keeping the form and storing nothing, and a
// payment's page whose QR code zbarimg reads as its copy-and-paste text.
#include <gtest/gtest.h>

#include <string>

#include "tests/http/regulars/regulars_fixture.hpp"
#include "tests/support/qr_reader.hpp"

namespace crm::testing {
namespace {

class PixPagesTest : public RegularsTest {
protected:
    std::string keyOf(std::int64_t client) {
        return sql_->text(
            "SELECT pix_key || ' ' || key_kind || ' ' || merchant_name || ' ' || "
            "merchant_city FROM pix_settings WHERE client_id = " +
            n(client));
    }

    HttpResponse save(const Account& a, std::int64_t client, const std::string& key,
                      const std::string& name = "Salão Beleza",
                      const std::string& city = "São Paulo") {
        return form(a, "/settings/pix",
                    "client_id=" + n(client) + "&pix_key=" + formEncode(key) + "&merchant_name=" +
                        formEncode(name) + "&merchant_city=" + formEncode(city));
    }
};

TEST_F(PixPagesTest, EveryRouteNeedsASession) {
    for (const auto& [method, target] :
         {std::pair<std::string, std::string>{"GET", "/settings/pix"},
          {"POST", "/settings/pix"},
          {"GET", "/payments/1/pix"}}) {
        SCOPED_TRACE(method + " " + target);
        const auto res = send(method, target, "", "client_id=1");
        EXPECT_EQ(res.status, 302);
        EXPECT_EQ(res.header("Location"), "/auth/login");
    }
}

TEST_F(PixPagesTest, EachKindOfKeyIsStoredAsTheCodeCarriesIt) {
    const Account a = signUpIn("America/Sao_Paulo");
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"529.982.247-25", "52998224725 cpf"},
        {"11.222.333/0001-81", "11222333000181 cnpj"},
        {" Pagamentos@Salao.com.BR ", "pagamentos@salao.com.br email"},
        {"+55 (11) 98765-4321", "+5511987654321 phone"},
        {"123E4567-E89B-12D3-A456-426614174000", "123e4567-e89b-12d3-a456-426614174000 random"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto res = save(a, a.client, c.typed);
        EXPECT_EQ(res.status, 302) << res.body;
        EXPECT_EQ(res.header("Location"), "/settings/pix?saved=1#pix-" + n(a.client));
        EXPECT_EQ(keyOf(a.client), std::string(c.stored) + " SALAO BELEZA SAO PAULO");
    }
    const std::string page = get(port_, "/settings/pix?saved=1", a.session).body;
    EXPECT_NE(page.find("<p class=\"notice\" role=\"status\">PIX settings saved.</p>"),
              std::string::npos);
    EXPECT_NE(page.find("value=\"123e4567-e89b-12d3-a456-426614174000\""), std::string::npos);
    EXPECT_NE(page.find("key 123e4567-e89b-12d3-a456-426614174000, name SALAO BELEZA, city SAO "
                        "PAULO"),
              std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
}

TEST_F(PixPagesTest, RefusedInputKeepsTheFormAndStoresNothing) {
    const Account a = signUpIn("America/Sao_Paulo");
    const Account other = signUpIn("America/Sao_Paulo");
    ASSERT_EQ(save(a, a.client, "+5511987654321").status, 302);
    const std::string before = keyOf(a.client);
    struct Case {
        const char* name;
        std::string key, merchant, city;
        const char* field;  // the input whose error shows
        const char* error;
    };
    const Case cases[] = {
        {"cpf check digits", "529.982.247-24", "Ana", "Recife", "pix_key",
         "This CPF&#39;s check digits are wrong."},
        {"cnpj check digits", "11.222.333/0001-82", "Ana", "Recife", "pix_key",
         "This CNPJ&#39;s check digits are wrong."},
        {"no key", "  ", "Ana", "Recife", "pix_key", "Enter a PIX key."},
        {"words", "<b>my key</b>", "Ana", "Recife", "pix_key", "This is no PIX key"},
        {"phone without +55", "+1 555 123 4567", "Ana", "Recife", "pix_key",
         "Write the phone as +55"},
        {"e-mail", "ana@@salao.com", "Ana", "Recife", "pix_key", "This e-mail address"},
        {"name of symbols", "+5511987654321", "★ ☆ ★", "Recife", "merchant_name",
         "Enter a name with letters or digits."},
        {"name too long", "+5511987654321", "Clínica de Fisioterapia Integrada", "Recife",
         "merchant_name", "&#34;CLINICA DE FISIOTERAPIA INTEGRADA&#34; is longer"},
        {"city too long", "+5511987654321", "Ana", "São José dos Campos", "merchant_city",
         "&#34;SAO JOSE DOS CAMPOS&#34; is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = save(a, a.client, c.key, c.merchant, c.city);
        EXPECT_EQ(res.status, 400);
        EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8");
        const std::string id = std::string(c.field) + "-" + n(a.client);
        const std::string field = inside(res.body, "id=\"" + id + "\"", "</p>");
        EXPECT_NE(field.find("aria-invalid=\"true\""), std::string::npos) << field;
        EXPECT_NE(field.find(c.error), std::string::npos) << field;
        // What was typed is in the form again, escaped.
        EXPECT_NE(res.body.find("value=\"" + escaped(c.key) + "\""), std::string::npos);
        EXPECT_EQ(res.body.find("<b>my key</b>"), std::string::npos);
        EXPECT_EQ(keyOf(a.client), before);
    }
    // Another account's client, or none, is not found and keeps no key.
    for (const std::int64_t client : {other.client, std::int64_t{0}, std::int64_t{999999}}) {
        SCOPED_TRACE(client);
        EXPECT_EQ(save(a, client, "+5511987654321").status, 404);
        EXPECT_EQ(save(a, client, "not a key").status, 404);
    }
    EXPECT_EQ(count("pix_settings", "client_id = " + n(other.client)), 0);
}

TEST_F(PixPagesTest, OwedPaymentShowsItsCodeAndAQrThatReadsAsIt) {
    const Account a = signUpIn("America/Sao_Paulo");
    sql_->exec("UPDATE clients SET name = 'Salão <Bela> & Cia' WHERE client_id = " + n(a.client));
    ASSERT_EQ(
        save(a, a.client, "pagamentos@salao.com.br", "Salão <Bela> & Cia", "Florianópolis").status,
        302);
    const auto bia = addCustomer(a.client, "Bia \"B\" <Souza>", "(48) 99876-5432");
    struct Case {
        const char* amount;
        const char* inCode;
        const char* shown;
    };
    const Case cases[] = {{"0.01", "54040.01", "0.01"},
                          {"35.5", "540535.50", "35.50"},
                          {"1234567.89", "54101234567.89", "1234567.89"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const auto id = owed(a.client, bia, c.amount);
        const auto res = get(port_, "/payments/" + n(id) + "/pix", a.session);
        ASSERT_EQ(res.status, 200) << res.body;
        const std::string code =
            unescape(inside(res.body,
                            "<textarea id=\"pix-code\" class=\"pix-code\" rows=\"4\" "
                            "readonly onfocus=\"this.select()\">",
                            "</textarea>"));
        ASSERT_FALSE(code.empty());
        EXPECT_NE(code.find(c.inCode), std::string::npos) << code;
        EXPECT_NE(code.find("5914SALAO BELA CIA"), std::string::npos) << code;
        EXPECT_NE(code.find("6013FLORIANOPOLIS"), std::string::npos) << code;
        EXPECT_NE(code.find("0014br.gov.bcb.pix0123pagamentos@salao.com.br"), std::string::npos)
            << code;
        // The payment's id is the transaction's reference.
        const std::string reference = n(id);
        EXPECT_NE(code.find("050" + std::to_string(reference.size()) + reference + "6304"),
                  std::string::npos)
            << code;
        const std::string svg =
            "<svg" + inside(res.body, "<div class=\"qr\" id=\"pix-qr\"><svg", "</div>");
        EXPECT_EQ(readQrSvg(svg), code);
        EXPECT_NE(res.body.find("<strong class=\"amount\">" + std::string(c.shown) + "</strong>"),
                  std::string::npos);
        EXPECT_NE(res.body.find("Bia &#34;B&#34; &lt;Souza&gt;"), std::string::npos);
        EXPECT_NE(res.body.find("Salão &lt;Bela&gt; &amp; Cia"), std::string::npos);
        // The WhatsApp message carries the code, in the customers' language.
        const std::string link = unescape(inside(res.body, "<a class=\"wa-send\" href=\"", "\""));
        EXPECT_EQ(link.rfind("https://wa.me/5548998765432?text=Ol%C3%A1%20Bia%21", 0), 0u) << link;
        EXPECT_NE(link.find("PIX%20copia%20e%20cola%3A%20000201"), std::string::npos) << link;
    }
}

TEST_F(PixPagesTest, ClearTextsWhereThereIsNoCodeAndOtherAccountsNotFound) {
    const Account a = signUpIn("America/Sao_Paulo");
    const Account other = signUpIn("America/Sao_Paulo");
    const auto keyless = addClient(a, "Barbearia");
    ASSERT_EQ(save(a, a.client, "+5511987654321").status, 302);
    const auto ana = addCustomer(a.client, "Ana", "");
    const auto bia = addCustomer(keyless, "Bia", "");
    struct Case {
        const char* name;
        std::int64_t payment;
        const char* text;
    };
    const Case cases[] = {
        {"no key", owed(keyless, bia, "20"),
         "Barbearia has no PIX key yet, so there is no PIX code."},
        {"no amount", owed(a.client, ana, "0"), "This payment has no amount"},
        {"amount NULL", owed(a.client, ana, "NULL"), "This payment has no amount"},
        {"paid", owed(a.client, ana, "20", true), "This payment is paid"},
        {"too large", owed(a.client, ana, "10000000000"), "more than a PIX code can hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = get(port_, "/payments/" + n(c.payment) + "/pix", a.session);
        EXPECT_EQ(res.status, 200);
        EXPECT_NE(inside(res.body, "<p class=\"notice\" id=\"pix-none\">", "</p>").find(c.text),
                  std::string::npos)
            << res.body;
        EXPECT_EQ(res.body.find("<svg"), std::string::npos);
        EXPECT_EQ(res.body.find("id=\"pix-code\""), std::string::npos);
    }
    const auto theirs = owed(other.client, addCustomer(other.client, "Cy", ""), "20");
    for (const std::string& id : {n(theirs), std::string("0"), std::string("abc")}) {
        SCOPED_TRACE(id);
        const auto res = get(port_, "/payments/" + id + "/pix", a.session);
        EXPECT_EQ(res.status, 404);
        EXPECT_EQ(res.body, "Payment not found\n");
    }
}

}  // namespace
}  // namespace crm::testing
