#include "internal/templates/page.hpp"

#include <gtest/gtest.h>

namespace crm::templates {
namespace {

TEST(Page, EscapesTheTitleAndMarksTheCurrentSection) {
    web::HtmlWriter body;
    body << "<p>" << web::Text("Olá <b>&") << "</p>\n";
    const std::string html = page(i18n::Language::En, "Agenda & <Reports>", Section::Reports, body);

    EXPECT_NE(html.find("<title>Agenda &amp; &lt;Reports&gt; - CRM</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1>Agenda &amp; &lt;Reports&gt;</h1>"), std::string::npos);
    EXPECT_NE(html.find("<p>Olá &lt;b&gt;&amp;</p>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"/reports\" aria-current=\"page\">Reports</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"/agenda\">Agenda</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"/people\">Customers</a>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"/\">Dashboard</a>"), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"manifest\" href=\"/manifest.webmanifest\">"),
              std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</html>\n"));
}

TEST(Page, SpeaksTheAccountsLanguage) {
    const std::string html = page(i18n::Language::PtBR, "Agenda", Section::Settings, {});
    EXPECT_NE(html.find("<html lang=\"pt-BR\">"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"/settings\" aria-current=\"page\">Configurações</a>"),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"/\">Início</a>"), std::string::npos);
}

}  // namespace
}  // namespace crm::templates
