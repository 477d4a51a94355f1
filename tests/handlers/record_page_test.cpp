#include "internal/handlers/record_page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        {"", 0},    {"12.5", 12.5}, {"+3", 3},     {"-0.25", -0.25}, {"1e3", 1000}, {"abc", 0},
        {"12a", 0}, {"1,5", 0},     {"1e-400", 0}, {" 1", 0},        {"+-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAmount(c.text), c.want);
    }
    EXPECT_EQ(parseAmount("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parseAmount("-1e400"), -std::numeric_limits<double>::infinity());
}

TEST(HtmlWriter, EscapesEveryInsertedValue) {
    web::HtmlWriter page;
    page << "<p title=\"" << web::Text("a\"<b>&'c") << "\">" << web::Number(-7) << " "
         << web::Money(12.5) << " " << web::Money(0) << "</p>";
    EXPECT_EQ(page.str(), "<p title=\"a&#34;&lt;b&gt;&amp;&#39;c\">-7 12.50 0.00</p>");
}

}  // namespace
}  // namespace crm::handlers
