#include "internal/handlers/common/record_page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace crm::handlers {
namespace {

TEST(ParseInt64, ClampsAndIgnoresMalformedText) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        std::int64_t want;
    };
    const Case cases[] = {
        {"", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"abc", 0},
        {"12abc", 0},
        {" 1", 0},
        {"1.5", 0},
        {"-", 0},
        {"+", 0},
        {"1_000", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"-99999999999999999999", kMin},
        {"99999999999999999999x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInt64(c.text), c.want);
    }
}

TEST(ParseAmount, ReadsDecimalsAndGivesZeroOtherwise) {
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {"", 0},
        {"12.5", 12.5},
        {"+3", 3},
        {"-0.25", -0.25},
        {"1e3", 1000},
        {"abc", 0},
        {"12a", 0},
        {"1e-400", 0},
        {" 1", 0},
        {"+-1", 0},
        // A decimal comma alone, with one or two digits after it, as owners
        // in Brazil type it; any other comma keeps the amount at 0.
        {"1,5", 1.5},
        {"35,50", 35.5},
        {"-0,25", -0.25},
        {"+7,05", 7.05},
        {"1,234", 0},
        {"1.234,56", 0},
        {",50", 0},
        {"35,", 0},
        {"1,2,3", 0},
        {"3,5e2", 0},
        {"R$ 35,50", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAmount(c.text), c.want);
    }
}

// SQLite stores a NaN as NULL, which would break every later list of the
// kind, and an infinity prints as "inf": none of them is a price.
TEST(ParseAmount, NonFiniteNumbersGiveZero) {
    for (const char* text : {"nan", "NaN", "-nan", "+NAN", "nan(123)", "inf", "-inf", "+Inf", "INF",
                             "infinity", "-Infinity", "+INFINITY", "1e999", "-1e999", "1e400",
                             "179769313486231570814527423731704356798070e300"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseAmount(text), 0);
    }
    EXPECT_EQ(parseAmount("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

struct Named {
    std::int64_t ID = 0;
    std::string Name;
};

TEST(Choices, OptionsAndTheNameRule) {
    std::vector<Named> records{{7, "Zoë <Ñandú>"}, {9, ""}, {-3, "Neg"}, {7, "Later"}};
    const Choices choices(std::move(records), &Named::ID, &Named::Name);
    EXPECT_EQ(choices.options().str(),
              "<option value=\"7\">Zoë &lt;Ñandú&gt;</option><option value=\"9\"></option>"
              "<option value=\"-3\">Neg</option><option value=\"7\">Later</option>");
    struct Case {
        std::int64_t id;
        const char* want;
    };
    // A name when there is one (the first, for an id listed twice); else the
    // id, also for an id the choices lack.
    for (const Case& c : {Case{7, "Zoë &lt;Ñandú&gt;"}, Case{9, "9"}, Case{-3, "Neg"}, Case{8, "8"},
                          Case{0, "0"}}) {
        SCOPED_TRACE(c.id);
        web::HtmlWriter page;
        page << choices.name(c.id);
        EXPECT_EQ(page.str(), c.want);
    }
}

TEST(Selects, LeadingOptions) {
    std::vector<Named> records{{7, "A&B"}};
    const Choices choices(std::move(records), &Named::ID, &Named::Name);
    web::HtmlWriter page;
    writePickSelect(page, "client_id", "Select Client", choices);
    writeEditSelect(page, "client_id", 7, choices);
    writeEditSelect(page, "client_id", 12, choices);
    writeEditSelect(page, "status", "<done>", "<option value=\"pending\">Pending</option>");
    EXPECT_EQ(page.str(),
              "<select name=\"client_id\" required><option value=\"\">Select Client</option>"
              "<option value=\"7\">A&amp;B</option></select>\n"
              "<select name=\"client_id\"><option value=\"7\">A&amp;B</option>"
              "<option value=\"7\">A&amp;B</option></select>\n"
              "<select name=\"client_id\"><option value=\"12\">12</option>"
              "<option value=\"7\">A&amp;B</option></select>\n"
              "<select name=\"status\"><option value=\"&lt;done&gt;\">&lt;done&gt;</option>"
              "<option value=\"pending\">Pending</option></select>\n");
}

TEST(ViewPage, HeadingParagraphsAndBack) {
    constexpr PageKind kKind{.prefix = "/payments"};
    web::HtmlWriter named, fixed;
    openView(named, web::Text("<Zoë>"));
    writeParagraph(named, "Amount: ", web::Money(10));
    closeView(named, kKind);
    EXPECT_EQ(named.str(),
              "<!DOCTYPE html><body><h1>&lt;Zoë&gt;</h1><p>Amount: 10.00</p>"
              "<a href=\"/payments\">Back</a></body></html>");
    openView(fixed, "Payment");
    EXPECT_EQ(fixed.str(), "<!DOCTYPE html><body><h1>Payment</h1>");
}

TEST(HtmlWriter, EscapesEveryInsertedValue) {
    web::HtmlWriter page;
    page << "<p title=\"" << web::Text("a\"<b>&'c") << "\">" << web::Number(-7) << " "
         << web::Money(12.5) << " " << web::Money(0) << "</p>";
    EXPECT_EQ(page.str(), "<p title=\"a&#34;&lt;b&gt;&amp;&#39;c\">-7 12.50 0.00</p>");
}

// Numbers at their widest, and amounts rounded from their binary value as
// printf's "%.2f" rounds them.
TEST(HtmlWriter, NumbersAndAmounts) {
    web::HtmlWriter page;
    page << web::Number(std::numeric_limits<std::int64_t>::min()) << " "
         << web::Number(std::numeric_limits<std::int64_t>::max()) << " " << web::Money(2.675) << " "
         << web::Money(0.125) << " " << web::Money(-0.0) << " " << web::Money(-12.345) << " "
         << web::Money(1e20);
    EXPECT_EQ(page.str(),
              "-9223372036854775808 9223372036854775807 2.67 0.12 -0.00 -12.35 "
              "100000000000000000000.00");
    web::HtmlWriter largest;
    largest << web::Money(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.str().size(), 309u + 3u);
    EXPECT_TRUE(largest.str().starts_with("17976931348623157")) << largest.str();
    EXPECT_TRUE(largest.str().ends_with(".00")) << largest.str();
}

}  // namespace
}  // namespace crm::handlers
