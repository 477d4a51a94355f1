#include "internal/i18n/format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/i18n/language.hpp"

namespace crm::i18n {
namespace {

using date::year_month_day;

constexpr year_month_day kFriday{date::year{2026}, date::month{12}, date::day{18}};

TEST(Format, MoneyAndDatesInEachLanguage) {
    EXPECT_EQ(formatMoney(Language::PtBR, 123456), "R$ 1.234,56");
    EXPECT_EQ(formatMoney(Language::PtBR, 3550), "R$ 35,50");
    EXPECT_EQ(formatMoney(Language::PtBR, 5), "R$ 0,05");
    EXPECT_EQ(formatMoney(Language::PtBR, -100000000), "-R$ 1.000.000,00");
    EXPECT_EQ(formatMoney(Language::En, 123456), "1234.56");
    EXPECT_EQ(formatMoney(Language::En, -50), "-0.50");

    EXPECT_EQ(formatDate(Language::PtBR, kFriday), "18/12/2026");
    EXPECT_EQ(formatDate(Language::En, kFriday), "2026-12-18");
    EXPECT_EQ(dateInWords(Language::PtBR, kFriday), "sexta-feira, 18 de dezembro de 2026");
    EXPECT_EQ(dateInWords(Language::En, kFriday), "Friday, 18 December 2026");
    EXPECT_EQ(weekdayName(Language::PtBR, 6), "sábado");
    EXPECT_EQ(monthName(Language::PtBR, 3), "março");
}

TEST(Format, ReadsMoneyAsOwnersTypeIt) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> pt;
        std::optional<std::int64_t> en;
    };
    constexpr auto no = std::nullopt;
    const Case cases[] = {
        {"35,50", 3550, 3550},
        {"35,5", 3550, 3550},
        {"35.50", 3550, 3550},
        {"120", 12000, 12000},
        {" R$ 1.234,56 ", 123456, 123456},
        {"1,234.56", 123456, 123456},
        {"1.234", 123400, no},
        {"1,234", no, 123400},
        {"1.234.567", 123456700, no},
        {"-10,00", -1000, -1000},
        {"0,01", 1, 1},
        {"1000000000000", 100000000000000, 100000000000000},
        {"1000000000000,01", no, no},
        {"99999999999999", no, no},
        {"35,505", no, 3550500},
        {"", no, no},
        {",50", no, no},
        {"35,", no, no},
        {"1.2345", no, no},
        {"12,34,56", no, no},
        {"1e3", no, no},
        {"abc", no, no},
        {"1 234", no, no},
        {"--1", no, no},
        {"R$", no, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(parseMoney(Language::PtBR, c.text), c.pt);
        EXPECT_EQ(parseMoney(Language::En, c.text), c.en);
    }
}

TEST(Language, TagsAndTheBrowsersPreference) {
    EXPECT_EQ(parseLanguage("pt-br"), Language::PtBR);
    EXPECT_EQ(parseLanguage("en"), Language::En);
    EXPECT_EQ(parseLanguage("pt"), std::nullopt);
    EXPECT_EQ(tagOf(Language::PtBR), "pt-BR");

    struct Case {
        std::string_view header;
        std::optional<Language> want;
    };
    const Case cases[] = {
        {"pt-BR,pt;q=0.9,en-US;q=0.8,en;q=0.7", Language::PtBR},
        {"en-US,en;q=0.9", Language::En},
        {"en;q=0.5, pt-PT;q=0.8", Language::PtBR},
        {"fr-FR, de;q=0.9", std::nullopt},
        {"pt;q=0, en;q=0.1", Language::En},
        {"", std::nullopt},
        {"*", std::nullopt},
        {"PT-br", Language::PtBR},
        {"en;q=1.5,pt;q=0.2", Language::PtBR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header));
        EXPECT_EQ(preferredLanguage(c.header), c.want);
    }
}

}  // namespace
}  // namespace crm::i18n
