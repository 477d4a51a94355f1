#include "internal/templates/form.hpp"

#include <gtest/gtest.h>

#include <array>

#include "internal/templates/message.hpp"

namespace crm::templates {
namespace {

TEST(Form, AnAcceptedFieldIsLabelAndControl) {
    web::HtmlWriter out;
    writeInputField(out, {.name = "time_zone",
                          .label = "Time <zone>",
                          .value = "\"Sao\" & Paulo",
                          .attributes = " required"});
    EXPECT_EQ(out.str(),
              "<label for=\"time_zone\">Time &lt;zone&gt;</label>\n"
              "<input id=\"time_zone\" name=\"time_zone\" required value=\"&#34;Sao&#34; &amp; "
              "Paulo\">\n");
}

TEST(Form, ARefusedFieldCarriesItsMessageBesideWhatWasTyped) {
    struct Case {
        const char* name;
        void (*write)(web::HtmlWriter&, const Field&);
        std::string want;
    };
    const Field field{.name = "note",
                      .label = "Note",
                      .value = "<b>typed</b>",
                      .error = "Too <long>",
                      .lead = " type=\"text\"",
                      .attributes = " maxlength=\"9\""};
    const std::string refusal = "<p class=\"error\" id=\"note-error\">Too &lt;long&gt;</p>\n";
    const std::string invalid = " aria-invalid=\"true\" aria-describedby=\"note-error\"";
    const Case cases[] = {
        {"input", writeInputField,
         "<label for=\"note\">Note</label>\n<input type=\"text\" id=\"note\" name=\"note\"" +
             invalid + " maxlength=\"9\" value=\"&lt;b&gt;typed&lt;/b&gt;\">\n" + refusal},
        {"textarea", writeTextareaField,
         "<label for=\"note\">Note</label>\n<textarea type=\"text\" id=\"note\" name=\"note\"" +
             invalid + " maxlength=\"9\">&lt;b&gt;typed&lt;/b&gt;</textarea>\n" + refusal},
        {"wrapped", writeWrappedInput,
         "<label>Note <input type=\"text\" name=\"note\"" + invalid +
             " maxlength=\"9\" value=\"&lt;b&gt;typed&lt;/b&gt;\"></label>\n" + refusal},
        {"secret", writeLabelledSecret,
         "<label>Note <input type=\"text\" name=\"note\"" + invalid +
             " maxlength=\"9\"></label>\n" + refusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web::HtmlWriter out;
        c.write(out, field);
        EXPECT_EQ(out.str(), c.want);
    }
}

TEST(Form, ASelectMarksTheFieldsValue) {
    const std::array<Option, 2> options{{{"en", "English"}, {"pt-BR", "Português <BR>"}}};
    web::HtmlWriter out;
    writeSelectField(out, {.name = "language", .label = "Language", .value = "pt-BR"}, options);
    EXPECT_EQ(out.str(),
              "<label for=\"language\">Language</label>\n<select id=\"language\" "
              "name=\"language\"><option value=\"en\">English</option><option value=\"pt-BR\" "
              "selected>Português &lt;BR&gt;</option></select>\n");
}

TEST(Form, RefusalsKeepTheFirstMessageOfEachField) {
    Refusals r;
    EXPECT_FALSE(r.any());
    EXPECT_EQ(r.first(), "");
    r.refuse("amount", "Not an amount");
    r.refuse("amount", "Second");
    r.refuse("date", "Not a date");
    EXPECT_TRUE(r.any());
    EXPECT_EQ(r.of("amount"), "Not an amount");
    EXPECT_EQ(r.of("date"), "Not a date");
    EXPECT_EQ(r.of("time"), "");
    EXPECT_EQ(r.first(), "Not an amount");
}

TEST(Message, PiecesOfMarkupGoInTheEscapedText) {
    web::HtmlWriter link;
    link << "<a href=\"/x\">" << web::Text("here & <now>") << "</a>";
    web::HtmlWriter out;
    writeMessage(out, "Go {link} or {unknown} <now> {link}", {{"link", &link}});
    EXPECT_EQ(out.str(),
              "Go <a href=\"/x\">here &amp; &lt;now&gt;</a> or {unknown} &lt;now&gt; "
              "<a href=\"/x\">here &amp; &lt;now&gt;</a>");
    web::HtmlWriter plain;
    writeMessage(plain, "{open", {});
    EXPECT_EQ(plain.str(), "{open");
}

}  // namespace
}  // namespace crm::templates
