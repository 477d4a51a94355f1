#include "internal/db/sql/search_terms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace crm::db::sql {
namespace {

using Words = std::vector<std::string>;

TEST(SearchTerms, WordsFoldCaseAndLatinAccents) {
    struct Case {
        const char* text;
        Words want;
    };
    const Case cases[] = {
        {"Maria José da Conceição", {"maria", "jose", "da", "conceicao"}},
        {"ÇÉCILIA ÑÚÑEZ", {"cecilia", "nunez"}},
        {"Ærø Straße Łódź", {"aero", "strasse", "lodz"}},
        {"Ana <b>Souza</b> & Cia", {"ana", "b", "souza", "b", "cia"}},
        {"d'Ávila-Silva", {"d", "avila", "silva"}},
        // A combining accent (as some phones type it) adds nothing.
        {"Jose\xCC\x81", {"jose"}},
        {"東京 太郎", {"東京", "太郎"}},
        {"  ", {}},
        {"\xC3 broken", {"broken"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foldedWords(c.text), c.want);
    }
}

TEST(SearchTerms, ACustomerIsIndexedByNameWordsAndPhoneTails) {
    // Every tail of the phone's digits of three digits or more, each word
    // once, in byte order.
    EXPECT_EQ(customerTerms("Ana Ana Souza", "(11) 4321-9"),
              (Words{"1143219", "143219", "219", "3219", "43219", "ana", "souza"}));
    EXPECT_EQ(customerTerms("", "12"), Words{"12"});
    // A long word is indexed by its start.
    const auto longWord = customerTerms(std::string(40, 'x'), "");
    ASSERT_EQ(longWord.size(), 1u);
    EXPECT_EQ(longWord[0], std::string(kMaxTermBytes, 'x'));
}

TEST(SearchTerms, WhatIsTypedMatchesStartsOfWordsOrPartsOfThePhone) {
    struct Case {
        const char* typed;
        const char* name;
        const char* phone;
        bool want;
    };
    const Case cases[] = {
        {"conceicao", "Maria da Conceição", "", true},
        {"CONCEIÇÃO", "maria da conceicao", "", true},
        {"mar conc", "Maria da Conceição", "", true},
        {"conc mar", "Maria da Conceição", "", true},
        {"aria", "Maria", "", false},
        {"maria silva", "Maria da Conceição", "", false},
        {"98765", "Ana", "(11) 98765-4321", true},
        {"(11) 98765-4321", "Ana", "+55 11 98765-4321", true},
        {"4321", "Ana", "(11) 98765-4321", true},
        {"1234", "Ana", "(11) 98765-4321", false},
        {"ana 4321", "Ana", "(11) 98765-4321", true},
        {"   ", "Ana", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(matchesSearch(parseSearch(c.typed), c.name, c.phone), c.want);
    }
    EXPECT_EQ(parseSearch("(11) 98765-4321").words, Words{"11987654321"});
    EXPECT_EQ(parseSearch("a b c d e f").words.size(), kMaxSearchWords);
    EXPECT_EQ(parseSearch("ana conceicao").leading(), "conceicao");
    const std::string after = afterPrefix("ana");
    EXPECT_LT(std::string("ana"), after);
    EXPECT_LT(std::string("anazzz\xF4\x8F\xBF\xBE"), after);
    EXPECT_GT(std::string("anb"), after);
}

}  // namespace
}  // namespace crm::db::sql
